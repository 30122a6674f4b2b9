// The build settings the page shares with the backend. The web API's address is the backend's
// default `launcher_api`, read from the one place that holds it, so the two cannot drift apart;
// the development server is allowed when the launcher's build sets QUENVAR_DEV_API_SERVER (its
// CMake option of that name passes it here).
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const ENDPOINTS_HEADER = fileURLToPath(new URL('../../vornic-core/service_endpoints.h', import.meta.url));

export function launcher_api_default(header_text: string): string {
  const found = /std::string\s+launcher_api\s*=\s*"([^"]*)"/.exec(header_text);
  if (!found) throw new Error(`${ENDPOINTS_HEADER} holds no default for launcher_api`);
  return found[1];
}

export function service_settings(env: Record<string, string | undefined>): { launcher_api: string; dev_api_server: boolean } {
  const flag = (env.QUENVAR_DEV_API_SERVER ?? '').trim().toUpperCase();
  return {
    launcher_api: launcher_api_default(readFileSync(ENDPOINTS_HEADER, 'utf8')),
    dev_api_server: ['1', 'ON', 'TRUE', 'YES'].includes(flag),
  };
}
