// The window's own title bar (the window has no system frame), the sidebar with the notices in its
// foot, and the confirmation prompt.
import { useLayoutEffect, useRef } from 'preact/hooks';
import { invoke_builtin } from '../bridge/bridge';
import mark_url from '../assets/mark.svg';
import { attempt, dismiss, go } from './actions';
import { use_app } from './hooks';
import { app, type Notice, type Screen } from './state';
import { Button, Dialog, Prose } from './ui';

const window_op = (op: string) => attempt(() => invoke_builtin(`plugin:window|${op}`));

export function TitleBar() {
  const on_down = (e: MouseEvent) => {
    if (e.button === 0 && !(e.target as Element).closest('button')) void window_op('start_dragging');
  };
  return (
    <header class="titlebar" onMouseDown={on_down} onDblClick={(e) => !(e.target as Element).closest('button') && window_op('internal_toggle_maximize')}>
      <span class="titlebar-title">Quenvar 启动器</span>
      <button type="button" class="titlebar-button" aria-label="最小化" onClick={() => window_op('minimize')}>—</button>
      <button type="button" class="titlebar-button" aria-label="最大化" onClick={() => window_op('internal_toggle_maximize')}>▢</button>
      <button type="button" class="titlebar-button titlebar-close" aria-label="关闭" onClick={() => window_op('close')}>✕</button>
    </header>
  );
}

const ITEMS: Array<[Screen, string]> = [
  ['home', '首页'],
  ['instances', '实例管理'],
  ['market', '整合包市场'],
  ['accounts', '账号'],
  ['announcements', '公告'],
  ['settings', '设置'],
];

export function Sidebar() {
  const { screen, version } = use_app((s) => ({ screen: s.screen, version: s.version }));
  return (
    <nav class="sidebar custom-scrollbar" data-component="sidebar-panel" aria-label="主导航">
      <div class="brand">
        <img class="brand-mark" src={mark_url} alt="" />
        <span class="brand-name">Quenvar</span>
      </div>
      {ITEMS.map(([id, label]) => (
        <button
          type="button"
          class={`sidebar-item ${screen === id ? 'active' : ''}`}
          data-component="sidebar-item"
          data-screen={id}
          aria-current={screen === id ? 'page' : undefined}
          onClick={() => go(id)}
        >
          {screen === id && <span class="sidebar-active-border" data-component="sidebar-active-border" />}
          {label}
        </button>
      ))}
      <Notices />
      <div class="sidebar-footer">
        <span class="version-text" data-component="version-text">{version ? `v${version}` : ''}</span>
      </div>
    </nav>
  );
}

// The newest notice stands on its own below the older ones, which give up their room first and
// scroll in their own box (kept at its end, next to the newest); a newest notice taller than the
// whole foot scrolls its text.
export function Notices() {
  const notices = use_app((s) => s.notices);
  const older_box = useRef<HTMLDivElement>(null);
  const older = notices.slice(0, -1);
  const newest = notices[notices.length - 1];
  useLayoutEffect(() => {
    const box = older_box.current;
    if (box) box.scrollTop = box.scrollHeight;
  }, [older.length]);
  return (
    <div class="notices" aria-live="polite">
      {older.length > 0 && (
        <div class="notices-older custom-scrollbar" ref={older_box}>
          {older.map((n) => <NoticeBox key={n.id} notice={n} />)}
        </div>
      )}
      {newest && <NoticeBox key={newest.id} notice={newest} />}
    </div>
  );
}

function NoticeBox({ notice: n }: { notice: Notice }) {
  return (
    <div class={`notice notice-${n.kind}`} role={n.kind === 'error' ? 'alert' : 'status'}>
      <span class="notice-text custom-scrollbar">{n.text}</span>
      <button type="button" class="notice-close" aria-label="关闭提示" onClick={() => dismiss(n.id)}>✕</button>
    </div>
  );
}

export function ConfirmHost() {
  const request = use_app((s) => s.confirm);
  if (!request) return null;
  const answer = (ok: boolean) => {
    app.set({ confirm: null });
    request.resolve(ok);
  };
  return (
    <Dialog
      title={request.title}
      onCancel={() => answer(false)}
      footer={
        <>
          <Button kind="ghost" onClick={() => answer(false)}>取消</Button>
          <Button kind="danger" class="confirm-accept" onClick={() => answer(true)}>{request.confirm_label}</Button>
        </>
      }
    >
      <Prose text={request.text} />
    </Dialog>
  );
}
