// Announcements: the launcher's news, shown as plain text.
import { useEffect, useState } from 'preact/hooks';
import { invoke } from '../../bridge/bridge';
import { attempt } from '../actions';
import { use_app } from '../hooks';
import { app } from '../state';
import { Button, Dialog, Panel, Prose } from '../ui';

export interface Announcement {
  title: string;
  body: string | null;
  date: string | null;
}

const pick = (o: Record<string, unknown>, keys: string[]) => {
  for (const k of keys) if (typeof o[k] === 'string' && (o[k] as string).trim()) return o[k] as string;
  return null;
};

// The document is expected to hold an "announcements" list; entries of another shape are skipped.
export function read_announcements(doc: unknown): Announcement[] {
  const list = (doc as { announcements?: unknown } | null)?.announcements;
  if (!Array.isArray(list)) return [];
  return list
    .filter((a): a is Record<string, unknown> => typeof a === 'object' && a !== null)
    .map((a) => ({
      title: pick(a, ['title', 'name']) ?? '公告',
      body: pick(a, ['content', 'body', 'message', 'text']),
      date: pick(a, ['date', 'time', 'created_at', 'published_at']),
    }));
}

export async function fetch_announcement_list(): Promise<Announcement[] | undefined> {
  const doc = await attempt(() => invoke('fetch_announcements'));
  return doc === undefined ? undefined : read_announcements(doc);
}

function AnnouncementList({ items }: { items: Announcement[] }) {
  return (
    <div class="announcements">
      {items.map((a) => (
        <article class="announcement-card card" data-component="announcement-card">
          <div class="announcement-item" data-component="announcement-item">
            <div class="card-header" data-component="card-header">
              <span class="announcement-title">{a.title}</span>
              {a.date && <span class="muted">{a.date}</span>}
            </div>
            <div class="card-body" data-component="card-body">
              <Prose text={a.body} />
            </div>
          </div>
        </article>
      ))}
    </div>
  );
}

export function Announcements() {
  const [items, set_items] = useState<Announcement[] | null>(null);
  const reload = async () => set_items((await fetch_announcement_list()) ?? []);
  useEffect(() => void reload(), []);
  return (
    <Panel title="公告" actions={<Button onClick={reload}>刷新</Button>}>
      {items === null && <p class="muted">正在读取…</p>}
      {items?.length === 0 && <p class="muted">暂无公告</p>}
      {items && <AnnouncementList items={items} />}
    </Panel>
  );
}

// Shown once at start-up when the setting asks for it and there is something to show.
export function StartupAnnouncements({ items }: { items: Announcement[] }) {
  const open = use_app((s) => s.announcements_open);
  if (!open || items.length === 0) return null;
  const close = () => app.set({ announcements_open: false });
  return (
    <Dialog title="公告" wide onCancel={close} footer={<Button kind="primary" onClick={close}>知道了</Button>}>
      <AnnouncementList items={items} />
    </Dialog>
  );
}
