// Where the catalogue is read: the launcher's web service, then a development server on this
// machine, the same order the backend uses for its own web-service requests.
// TODO(#8): the web service's real address is not settled yet.
export const CATALOGUE_ADDRESSES = [
  'https://api.quenvar.invalid/api/modpacks',
  'http://127.0.0.1:4000/api/modpacks',
];
