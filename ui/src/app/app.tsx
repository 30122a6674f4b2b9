// The window's layout, the start-up sequence and the backend events that concern the whole page.
import { useEffect, useState } from 'preact/hooks';
import { invoke_builtin, listen } from '../bridge/bridge';
import { parse_deep_link } from '../state/deep_link';
import { attempt, load_accounts, load_config, load_groups, notify } from './actions';
import { DeviceCodeDialog } from './dialogs/device_code_dialog';
import { LaunchDialog } from './dialogs/launch_dialog';
import { open_update_check, UpdateDialog } from './dialogs/update_dialog';
import { ConfirmHost, Sidebar, TitleBar } from './frame';
import { use_app } from './hooks';
import { Accounts } from './screens/accounts';
import { Announcements, fetch_announcement_list, StartupAnnouncements, type Announcement } from './screens/announcements';
import { dispatch_launch } from './launch_actions';
import { Home } from './screens/home';
import { Instances } from './screens/instances';
import { Market } from './screens/market';
import { Settings } from './screens/settings';
import { app } from './state';

// A link only opens a question: an install link shows its catalogue entry and waits for the user.
function handle_link(raw: string): void {
  const link = parse_deep_link(raw);
  if (link.kind === 'install') app.set({ deep_link: { modpack_id: link.modpack_id, raw }, screen: 'market' });
  else if (link.kind === 'unknown') notify(`无法识别的链接：${raw}`);
}

function first_link(value: unknown): string | null {
  return Array.isArray(value) && typeof value[0] === 'string' ? value[0] : null;
}

async function start(show_news: (items: Announcement[]) => void): Promise<void> {
  await load_config();
  void load_groups();
  void load_accounts();
  void attempt(() => invoke_builtin('plugin:app|version')).then((v) => typeof v === 'string' && app.set({ version: v }));
  const link = first_link(await attempt(() => invoke_builtin('plugin:deep-link|get_current')));
  if (link) handle_link(link);
  const settings = app.get().config?.launcher;
  if (settings?.show_announcements_on_startup) {
    const items = await fetch_announcement_list();
    if (items && items.length > 0) show_news(items);
  }
  if (settings?.auto_check_update) await open_update_check(false);
}

const SCREENS = { home: Home, instances: Instances, market: Market, accounts: Accounts, settings: Settings, announcements: Announcements };

export function App() {
  const screen = use_app((s) => s.screen);
  const [news, set_news] = useState<Announcement[]>([]);
  useEffect(() => {
    const stops = [
      listen('launch-progress', (payload) => dispatch_launch({ type: 'event', payload })),
      listen('microsoft-auth-device-code', (payload) => app.set({ device_code: payload })),
      listen('launcher-update-progress', (payload) => app.set((s) => ({ update: s.update && { ...s.update, progress: payload } }))),
      listen('deep-link://new-url', (payload) => {
        const link = first_link(payload);
        if (link) handle_link(link);
      }),
    ];
    void start((items) => {
      set_news(items);
      app.set({ announcements_open: true });
    });
    return () => stops.forEach((stop) => stop());
  }, []);
  const Screen = SCREENS[screen];
  return (
    <div class="app">
      <TitleBar />
      <div class="app-main">
        <Sidebar />
        <main class="content" data-screen={screen}>
          <Screen />
        </main>
      </div>
      <StartupAnnouncements items={news} />
      <LaunchDialog />
      <DeviceCodeDialog />
      <UpdateDialog />
      <ConfirmHost />
    </div>
  );
}
