// The signed-in accounts and the Microsoft sign-in as the page drives it: start opens the sign-in
// window, the page polls until it has an outcome, a refused completion may be resumed.

import { errorText, invoke, listen } from '../bridge/client';
import type { AccountList, AccountSummary, LoginPollStatus, LoginRetry } from '../bridge/records';

export type SignInPhase = 'idle' | 'waiting' | 'failed';

export interface PollTiming {
  intervalMs: number;
}

export class AccountsStore {
  list = $state<AccountList>({ accounts: [], active_account_id: null });
  loaded = $state(false);
  error = $state<string | null>(null);
  // The account a refused change was about, so the screen shows the error at its row.
  errorFor = $state<string | null>(null);
  signIn = $state<SignInPhase>('idle');
  signInError = $state<string | null>(null);
  resumable = $state(false);
  retry = $state<LoginRetry | null>(null);
  private pollToken = 0;
  private listening = false;

  constructor(private readonly timing: PollTiming = { intervalMs: 1000 }) {}

  get active(): AccountSummary | null {
    return this.list.accounts.find((account) => account.id === this.list.active_account_id) ?? null;
  }

  async connect(): Promise<void> {
    // The subscription's call goes out before the read's, which the core answers after taking it;
    // the read does not wait for that answer.
    let subscribed: Promise<unknown> = Promise.resolve();
    if (!this.listening) {
      this.listening = true;
      subscribed = listen('microsoft-login-retry', (retry) => (this.retry = retry));
    }
    await Promise.all([subscribed, this.refresh()]);
  }

  async refresh(): Promise<void> {
    try {
      this.list = await invoke('list_accounts');
      this.error = null;
    } catch (failure) {
      this.error = errorText(failure);
    } finally {
      this.loaded = true;
    }
  }

  async startSignIn(): Promise<void> {
    const token = ++this.pollToken;
    this.signIn = 'waiting';
    this.signInError = null;
    this.resumable = false;
    this.retry = null;
    try {
      await invoke('start_microsoft_login');
    } catch (failure) {
      this.fail(errorText(failure), false);
      return;
    }
    await this.pollUntilDone(token);
  }

  async resumeSignIn(): Promise<void> {
    const token = ++this.pollToken;
    this.signIn = 'waiting';
    this.signInError = null;
    try {
      await this.settle(await invoke('resume_microsoft_login'), token);
    } catch (failure) {
      this.fail(errorText(failure), false);
    }
  }

  async cancelSignIn(): Promise<void> {
    this.pollToken++;
    this.signIn = 'idle';
    this.retry = null;
    try {
      await invoke('cancel_microsoft_login');
    } catch (failure) {
      this.signInError = errorText(failure);
    }
  }

  async select(id: string): Promise<void> {
    await this.change(id, () => invoke('set_active_account', { id }));
  }

  async remove(id: string): Promise<void> {
    await this.change(id, () => invoke('remove_account', { id }));
  }

  private async change(id: string, action: () => Promise<unknown>): Promise<void> {
    let refusal: string | null = null;
    try {
      await action();
    } catch (failure) {
      refusal = errorText(failure);
    }
    await this.refresh();
    // The refusal stays in sight even when reading the list again worked.
    if (refusal) this.error = refusal;
    this.errorFor = refusal ? id : null;
  }

  private async pollUntilDone(token: number): Promise<void> {
    while (token === this.pollToken) {
      let status: LoginPollStatus;
      try {
        status = await invoke('poll_microsoft_login');
      } catch (failure) {
        if (token === this.pollToken) this.fail(errorText(failure), false);
        return;
      }
      if (await this.settle(status, token)) return;
      await new Promise((resolve) => setTimeout(resolve, this.timing.intervalMs));
    }
  }

  // True once the sign-in has an outcome.
  private async settle(status: LoginPollStatus, token: number): Promise<boolean> {
    if (token !== this.pollToken) {
      // A completion that was under way when the user cancelled still stored the account.
      if (status.status === 'success') await this.refresh();
      return true;
    }
    if (status.status === 'pending') return false;
    this.retry = null;
    if (status.status === 'error') {
      this.fail(status.message, status.resumable);
      return true;
    }
    this.signIn = 'idle';
    await this.refresh();
    return true;
  }

  private fail(message: string, resumable: boolean): void {
    this.signIn = 'failed';
    this.signInError = message;
    this.resumable = resumable;
  }
}


export const accounts = new AccountsStore();
