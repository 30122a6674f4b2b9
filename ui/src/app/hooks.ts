// Hooks that tie components to the store and to backend events.
import { useEffect, useReducer } from 'preact/hooks';
import { listen } from '../bridge/bridge';
import type { EventName, EventPayload } from '../bridge/commands';
import { app, type AppState } from './state';

export function use_app<S>(select: (state: AppState) => S): S {
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  useEffect(() => app.subscribe(() => rerender(null)), []);
  return select(app.get());
}

export function use_event<E extends EventName>(event: E, callback: (payload: EventPayload<E>) => void, deps: unknown[]): void {
  useEffect(() => listen(event, callback), deps);
}
