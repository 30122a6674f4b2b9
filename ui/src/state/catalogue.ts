// The modpack catalogue of the launcher's web service, read leniently (a field may come in
// snake_case or camelCase), and the install arguments built from an entry.
import type { DownloadModpackArgs } from '../bridge/commands';

export interface CatalogueVersion {
  id: string;
  label: string;
  game_version: string | null;
  download_url: string;
  archive_type: string;
  core_download_url: string | null;
  core_archive_type: string | null;
  sha256: string | null;
  curseforge_mod_id: number | null;
  curseforge_file_id: number | null;
  curseforge_project_slug: string | null;
  changelog: string | null;
}

export interface CatalogueEntry {
  id: string;
  name: string;
  description: string | null;
  author: string | null;
  icon: string | null;
  versions: CatalogueVersion[];
}

type Json = Record<string, unknown>;
const is_object = (v: unknown): v is Json => typeof v === 'object' && v !== null && !Array.isArray(v);

function text(o: Json, ...keys: string[]): string | null {
  for (const key of keys) {
    const v = o[key];
    if (typeof v === 'string' && v.trim() !== '') return v.trim();
    if (typeof v === 'number' && Number.isFinite(v)) return String(v);
  }
  return null;
}

function id_number(o: Json, ...keys: string[]): number | null {
  for (const key of keys) {
    const v = o[key];
    if (typeof v === 'number' && Number.isInteger(v) && v >= 0 && v <= 4294967295) return v;
  }
  return null;
}

function read_version(v: unknown): CatalogueVersion | null {
  if (!is_object(v)) return null;
  const id = text(v, 'id', 'version_id', 'versionId');
  if (!id) return null;
  return {
    id,
    label: text(v, 'label', 'version_label', 'versionLabel', 'version', 'name') ?? id,
    game_version: text(v, 'game_version', 'gameVersion', 'minecraft_version'),
    download_url: text(v, 'download_url', 'downloadUrl') ?? '',
    archive_type: text(v, 'archive_type', 'archiveType') ?? 'zip',
    core_download_url: text(v, 'core_download_url', 'coreDownloadUrl'),
    core_archive_type: text(v, 'core_archive_type', 'coreArchiveType'),
    sha256: text(v, 'sha256'),
    curseforge_mod_id: id_number(v, 'curseforge_mod_id', 'curseforgeModId'),
    curseforge_file_id: id_number(v, 'curseforge_file_id', 'curseforgeFileId'),
    curseforge_project_slug: text(v, 'curseforge_project_slug', 'curseforgeProjectSlug'),
    changelog: text(v, 'changelog'),
  };
}

function read_entry(e: unknown): CatalogueEntry | null {
  if (!is_object(e)) return null;
  const id = text(e, 'id', 'modpack_id', 'modpackId');
  if (!id) return null;
  const versions = Array.isArray(e.versions) ? e.versions.map(read_version).filter((v) => v !== null) : [];
  return {
    id,
    name: text(e, 'name', 'title') ?? id,
    description: text(e, 'description', 'summary'),
    author: text(e, 'author'),
    icon: text(e, 'icon', 'icon_url', 'iconUrl'),
    versions,
  };
}

// The list is the document itself, or its "modpacks" or "data" array.
export function parse_catalogue(doc: unknown): CatalogueEntry[] {
  const list = Array.isArray(doc) ? doc : is_object(doc) ? (doc.modpacks ?? doc.data) : null;
  if (!Array.isArray(list)) return [];
  return list.map(read_entry).filter((e) => e !== null);
}

export interface InstallChoice {
  instance_name: string;
  update_existing: boolean;
  update_strategy: string;
}

export function download_args(entry: CatalogueEntry, version: CatalogueVersion, choice: InstallChoice): DownloadModpackArgs {
  return {
    modpackId: entry.id,
    modpackName: entry.name,
    versionId: version.id,
    versionLabel: version.label,
    instanceName: choice.instance_name.trim(),
    coreDownloadUrl: version.core_download_url,
    coreArchiveType: version.core_archive_type,
    downloadUrl: version.download_url,
    archiveType: version.archive_type,
    sha256: version.sha256,
    gameVersion: version.game_version,
    curseforgeModId: version.curseforge_mod_id,
    curseforgeFileId: version.curseforge_file_id,
    curseforgeProjectSlug: version.curseforge_project_slug,
    updateExisting: choice.update_existing,
    updateStrategy: choice.update_existing ? choice.update_strategy : null,
  };
}

export const UPDATE_STRATEGIES: Array<[string, string]> = [
  ['balanced', '平衡（保留玩家改动的文件）'],
  ['conservative', '保守（只添加新文件）'],
  ['overwrite', '覆盖（以新版本为准）'],
];
