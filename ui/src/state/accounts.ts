// Which account a launch plays with, as the backend chooses it: the selected one, else the first
// in the list; none when the list is empty.
import type { Account } from '../bridge/commands';

export function current_account<A extends Pick<Account, 'id'>>(selected_id: string | null | undefined, accounts: A[]): A | null {
  return accounts.find((a) => a.id === selected_id) ?? accounts[0] ?? null;
}
