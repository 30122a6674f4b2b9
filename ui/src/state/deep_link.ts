// What a "quenvar:" link asks of the page. The shell passes links on uninterpreted.
export type DeepLink =
  | { kind: 'install'; modpack_id: string; raw: string }
  | { kind: 'open'; raw: string }
  | { kind: 'unknown'; raw: string };

export function parse_deep_link(raw: string): DeepLink {
  let url: URL;
  try {
    url = new URL(raw.trim());
  } catch {
    return { kind: 'unknown', raw };
  }
  if (url.protocol !== 'quenvar:') return { kind: 'unknown', raw };
  // "quenvar://install?..." names the action as the host, "quenvar:install?..." as the path.
  const action = (url.hostname || url.pathname).replace(/^\/+|\/+$/g, '').toLowerCase();
  if (action === 'install') {
    const id = (url.searchParams.get('modpackId') ?? '').trim();
    return id ? { kind: 'install', modpack_id: id, raw } : { kind: 'unknown', raw };
  }
  if (action === 'open' || action === '') return { kind: 'open', raw };
  return { kind: 'unknown', raw };
}
