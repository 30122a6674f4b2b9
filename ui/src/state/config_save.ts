// Every change to the configuration starts from the document as it is now on disk, so a save
// never drops what another screen or command changed since this screen loaded it.
import type { AppConfig } from '../bridge/commands';

export interface ConfigIo {
  read(): Promise<AppConfig>;
  write(config: AppConfig): Promise<unknown>;
}

export async function save_config_change(io: ConfigIo, change: (fresh: AppConfig) => AppConfig): Promise<AppConfig> {
  const fresh = await io.read();
  const next = change(structuredClone(fresh));
  await io.write(next);
  return next;
}
