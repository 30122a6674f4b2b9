// Where the catalogue is read: the launcher's web API (the backend's own default `launcher_api`,
// handed to this build), then, only in a build configured for it, the development server on this
// machine, as the backend's DLC list does.
export const DEVELOPMENT_SERVER = 'http://localhost:4000';

// The catalogue lies at "/api/modpacks" of a base; a base that already ends in "/api" has it once.
export function catalogue_address(base: string): string {
  const trimmed = base.trim().replace(/\/+$/, '');
  return trimmed.endsWith('/api') ? `${trimmed}/modpacks` : `${trimmed}/api/modpacks`;
}

export function catalogue_addresses(launcher_api: string, development_server: boolean): string[] {
  const bases = development_server ? [launcher_api, DEVELOPMENT_SERVER] : [launcher_api];
  return bases.filter((b) => b.trim() !== '').map(catalogue_address);
}

export const CATALOGUE_ADDRESSES = catalogue_addresses(QUENVAR_LAUNCHER_API, QUENVAR_DEV_API_SERVER);
