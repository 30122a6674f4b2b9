// Shared building blocks; each carries the component marker the skins restyle it by.
import type { ButtonHTMLAttributes, ComponentChildren, InputHTMLAttributes, SelectHTMLAttributes } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';

type ButtonKind = 'primary' | 'secondary' | 'danger' | 'ghost';

export function Button(props: ButtonHTMLAttributes<HTMLButtonElement> & { kind?: ButtonKind }) {
  const { kind = 'secondary', class: extra, ...rest } = props;
  return <button type="button" class={`btn btn-${kind} ${extra ?? ''}`} data-component={`${kind}-button`} {...rest} />;
}

export function Panel(props: { title: string; actions?: ComponentChildren; footer?: ComponentChildren; marker?: string; children: ComponentChildren }) {
  return (
    <section class="panel" data-component={props.marker}>
      <header class="panel-header" data-component="panel-header">
        <h1 class="panel-title" data-component="panel-title">{props.title}</h1>
        <div class="panel-actions">{props.actions}</div>
      </header>
      <div class="panel-body custom-scrollbar" data-component="panel-body">{props.children}</div>
      {props.footer && <footer class="panel-footer" data-component="panel-footer">{props.footer}</footer>}
    </section>
  );
}

const FOCUSABLE = 'button:not(:disabled), input:not(:disabled), select:not(:disabled), textarea:not(:disabled), a[href], [tabindex]:not([tabindex="-1"])';

// Keyboard focus belongs to the open dialog: it moves in when the dialog opens (to its first
// field, else the dialog itself, so no action is one Enter away), Tab cycles inside it, and on
// close it returns to where it was. `onCancel`, when given, is what Escape does; a dialog running
// work gives none. A layout effect, so the focus and the keys are the dialog's from the moment it
// is drawn: an effect runs a frame later, and a key pressed in between went to the page behind.
function use_dialog_focus(onCancel: (() => void) | undefined) {
  const ref = useRef<HTMLDivElement>(null);
  const cancel = useRef(onCancel);
  cancel.current = onCancel;
  useLayoutEffect(() => {
    const dialog = ref.current!;
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    (dialog.querySelector<HTMLElement>('input:not(:disabled), select:not(:disabled), textarea:not(:disabled)') ?? dialog).focus();
    const on_key = (e: KeyboardEvent) => {
      // Only the dialog drawn last answers; it is the one on top.
      const dialogs = document.querySelectorAll('[role="dialog"]');
      if (dialogs[dialogs.length - 1] !== dialog) return;
      if (e.key === 'Escape' && cancel.current) {
        e.preventDefault();
        cancel.current();
      } else if (e.key === 'Tab') {
        const items = [...dialog.querySelectorAll<HTMLElement>(FOCUSABLE)];
        if (items.length === 0) return;
        const first = items[0];
        const last = items[items.length - 1];
        const inside = dialog.contains(document.activeElement);
        if (e.shiftKey && (!inside || document.activeElement === first || document.activeElement === dialog)) {
          e.preventDefault();
          last.focus();
        } else if (!e.shiftKey && (!inside || document.activeElement === last)) {
          e.preventDefault();
          first.focus();
        }
      }
    };
    document.addEventListener('keydown', on_key);
    return () => {
      document.removeEventListener('keydown', on_key);
      if (before?.isConnected) before.focus();
    };
  }, []);
  return ref;
}

// A form dialog gives `onSubmit`: its body and footer are a form, so Enter in its text fields
// presses its submit button (the footer's `type="submit"` one), and does nothing while that is
// disabled.
export function Dialog(props: {
  title: string;
  marker?: string;
  wide?: boolean;
  onCancel?: () => void;
  onSubmit?: () => void;
  children: ComponentChildren;
  footer: ComponentChildren;
}) {
  const ref = use_dialog_focus(props.onCancel);
  const submit = props.onSubmit;
  const content = (
    <>
      <div class="modal-body custom-scrollbar">{props.children}</div>
      <div class="modal-footer">{props.footer}</div>
    </>
  );
  return (
    <div class="overlay">
      <div ref={ref} tabIndex={-1} class={`modal ${props.wide ? 'modal-wide' : ''}`} role="dialog" aria-modal="true" aria-label={props.title} data-component={props.marker}>
        <h2 class="modal-title" data-component="modal-title">{props.title}</h2>
        {submit ? (
          <form
            class="modal-form"
            onSubmit={(e) => {
              e.preventDefault();
              submit();
            }}
          >
            {content}
          </form>
        ) : (
          content
        )}
      </div>
    </div>
  );
}

// `failed` draws the fill in the danger colour: the bar shows how far the work got, not that it
// is done.
export function ProgressBar(props: { value: number; failed?: boolean }) {
  const value = Math.max(0, Math.min(100, props.value));
  return (
    <div
      class={`progress ${props.failed ? 'progress-failed' : ''}`}
      data-component="progress-bar"
      data-state={props.failed ? 'failed' : undefined}
      role="progressbar"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={value}
    >
      <div class="progress-fill" data-component="progress-bar-fill" style={{ width: `${value}%` }} />
    </div>
  );
}

export function Field(props: { label: string; children: ComponentChildren; hint?: string }) {
  return (
    <label class="field">
      <span class="field-label">{props.label}</span>
      {props.children}
      {props.hint && <span class="field-hint">{props.hint}</span>}
    </label>
  );
}

export function TextInput(props: InputHTMLAttributes<HTMLInputElement> & { marker?: 'text-input' | 'search-input' }) {
  const { marker = 'text-input', class: extra, ...rest } = props;
  return <input type="text" class={`input ${extra ?? ''}`} data-component={marker} spellcheck={false} {...rest} />;
}

export function Select(props: SelectHTMLAttributes<HTMLSelectElement> & { options: Array<[string, string]>; marker?: string }) {
  const { options, marker = 'select-input', class: extra, ...rest } = props;
  return (
    <select class={`input select ${extra ?? ''}`} data-component={marker} {...rest}>
      {options.map(([value, label]) => <option value={value}>{label}</option>)}
    </select>
  );
}

export function Check(props: { label: string; checked: boolean; onChange: (checked: boolean) => void; name?: string }) {
  return (
    <label class="check">
      <input type="checkbox" name={props.name} checked={props.checked} onChange={(e) => props.onChange(e.currentTarget.checked)} />
      <span>{props.label}</span>
    </label>
  );
}

// A text from outside (announcements, descriptions, error texts), kept as text with its lines.
// A path or address in the monospaced face. Browsers offer no line break after a "/", so a long
// one wrapped inside a name; each "/" is followed by a break opportunity (no text of its own, so a
// copy is the path as it was), and a name is split only where it alone is wider than the line.
export function PathText(props: { path: string; class?: string; block?: boolean }) {
  const parts = props.path.split(/(?<=\/)/);
  const shown = parts.map((part, i) => (i < parts.length - 1 ? [part, <wbr />] : part));
  const cls = `mono ${props.class ?? ''}`;
  return props.block ? <div class={cls}>{shown}</div> : <span class={cls}>{shown}</span>;
}

export function Prose(props: { text: string | null | undefined; class?: string }) {
  if (!props.text) return null;
  return <p class={`prose ${props.class ?? ''}`}>{props.text}</p>;
}
