// Market: the catalogue of the launcher's web service (read through the backend), plus ZIP
// import and install from a link. An install link waiting in the state opens its entry here.
import { useEffect, useState } from 'preact/hooks';
import { invoke } from '../../bridge/bridge';
import { parse_catalogue, type CatalogueEntry } from '../../state/catalogue';
import { CATALOGUE_ADDRESSES } from '../../state/catalogue_source';
import { group_icon_src } from '../../state/instances';
import { attempt, notify } from '../actions';
import { use_app } from '../hooks';
import { app } from '../state';
import { Button, Panel, Prose, TextInput } from '../ui';
import { InstallDialog } from './install_dialog';
import { ImportZipDialog, LinkDialog } from './import_dialogs';

let cached: CatalogueEntry[] | null = null;

// The first address that answers wins; when none does, the last error is the one shown, in the
// page where the list would be (and nowhere else).
async function fetch_catalogue(): Promise<{ entries: CatalogueEntry[] | null; error: string | null }> {
  let error: string | null = null;
  for (const url of CATALOGUE_ADDRESSES) {
    try {
      return { entries: parse_catalogue(await invoke('fetch_remote_json', { url })), error: null };
    } catch (reason) {
      error = (reason as Error).message;
    }
  }
  return { entries: null, error };
}

export function Market() {
  const deep_link = use_app((s) => s.deep_link);
  const [entries, set_entries] = useState<CatalogueEntry[] | null>(cached);
  const [error, set_error] = useState<string | null>(null);
  const [loading, set_loading] = useState(false);
  const [query, set_query] = useState('');
  const [chosen, set_chosen] = useState<{ entry: CatalogueEntry; link: string | null } | null>(null);
  const [zip_path, set_zip_path] = useState<string | null>(null);
  const [link_open, set_link_open] = useState(false);

  const reload = async () => {
    set_loading(true);
    const r = await fetch_catalogue();
    set_loading(false);
    set_error(r.error);
    if (r.entries) {
      cached = r.entries;
      set_entries(r.entries);
    }
  };
  useEffect(() => {
    if (!cached) void reload();
  }, []);

  // An install link opens its entry once the catalogue is known.
  useEffect(() => {
    if (!deep_link || !entries) return;
    const entry = entries.find((e) => e.id === deep_link.modpack_id);
    if (entry) set_chosen({ entry, link: deep_link.raw });
    else notify(`没有找到链接指定的整合包：${deep_link.modpack_id}`);
    app.set({ deep_link: null });
  }, [deep_link, entries]);

  const pick_zip = async () => {
    const path = await attempt(() => invoke('choose_zip_file'));
    if (path) set_zip_path(path);
  };

  const q = query.trim().toLowerCase();
  const shown = (entries ?? []).filter((e) => !q || e.name.toLowerCase().includes(q) || (e.description ?? '').toLowerCase().includes(q));
  return (
    <Panel
      title="整合包市场"
      marker="market-panel"
      actions={
        <>
          <TextInput marker="search-input" placeholder="搜索整合包" value={query} onInput={(e) => set_query(e.currentTarget.value)} />
          <Button onClick={reload} disabled={loading}>刷新</Button>
          <Button onClick={pick_zip}>导入 ZIP</Button>
          <Button onClick={() => set_link_open(true)}>从链接安装</Button>
        </>
      }
    >
      {loading && <p class="muted">正在读取整合包列表…</p>}
      {error && <Prose class="danger-text" text={error} />}
      {entries && shown.length === 0 && <p class="muted">没有整合包</p>}
      <div class="market-grid">
        {shown.map((entry) => {
          const icon = group_icon_src(entry.icon);
          const latest = entry.versions[0];
          return (
            <button type="button" class="market-item card" data-component="market-item" data-entry={entry.id} onClick={() => set_chosen({ entry, link: null })}>
              <div class="card-header" data-component="card-header">
                {icon ? <img class="group-icon" src={icon} alt="" /> : <span class="group-icon group-icon-letter">{entry.name[0]}</span>}
                <span class="market-item-name">{entry.name}</span>
              </div>
              <div class="card-body" data-component="card-body">
                <Prose class="muted clamp" text={entry.description} />
              </div>
              <div class="card-footer" data-component="card-footer">
                <span class="crt-text" data-component="crt-text">{latest ? `${latest.label}${latest.game_version ? ` · MC ${latest.game_version}` : ''}` : '暂无版本'}</span>
                {entry.author && <span class="muted">{entry.author}</span>}
              </div>
            </button>
          );
        })}
      </div>
      {chosen && <InstallDialog entry={chosen.entry} link={chosen.link} onClose={() => set_chosen(null)} />}
      {zip_path && <ImportZipDialog path={zip_path} onClose={() => set_zip_path(null)} />}
      {link_open && <LinkDialog onClose={() => set_link_open(false)} />}
    </Panel>
  );
}
