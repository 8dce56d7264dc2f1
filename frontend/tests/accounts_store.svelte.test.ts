import { afterEach, describe, expect, it } from 'vitest';
import { useBridge } from '../src/bridge/client';
import { AccountsStore } from '../src/stores/accounts.svelte';
import { fakeBridge } from './support/fake_bridge';

const steve = { id: 'uuid-1', username: 'Steve', avatar_url: null };

afterEach(() => useBridge(undefined));

describe('the sign-in', () => {
  it('polls until the window has an outcome, then shows the new account', async () => {
    const statuses = [{ status: 'pending' }, { status: 'pending' }, { status: 'success', account: steve }];
    let list = { accounts: [] as (typeof steve)[], active_account_id: null as string | null };
    const fake = fakeBridge({
      list_accounts: () => list,
      start_microsoft_login: () => ({ started: true }),
      poll_microsoft_login: () => {
        const next = statuses.shift()!;
        if (next.status === 'success') list = { accounts: [steve], active_account_id: steve.id };
        return next;
      },
    });
    useBridge(fake.bridge);
    const store = new AccountsStore({ intervalMs: 1 });
    await store.connect();
    await store.startSignIn();
    expect(fake.named('poll_microsoft_login')).toHaveLength(3);
    expect(store.signIn).toBe('idle');
    expect(store.active).toEqual(steve);
  });

  it('offers a resume only for a resumable failure', async () => {
    const fake = fakeBridge({
      list_accounts: () => ({ accounts: [], active_account_id: null }),
      start_microsoft_login: () => ({ started: true }),
      poll_microsoft_login: () => ({ status: 'error', message: 'Minecraft login failed (429 Too Many Requests)', resumable: true }),
      resume_microsoft_login: () => ({ status: 'error', message: 'No sign-in to continue. Start sign-in again.', resumable: false }),
    });
    useBridge(fake.bridge);
    const store = new AccountsStore({ intervalMs: 1 });
    await store.startSignIn();
    expect(store.signIn).toBe('failed');
    expect(store.resumable).toBe(true);
    await store.resumeSignIn();
    expect(store.signInError).toBe('No sign-in to continue. Start sign-in again.');
    expect(store.resumable).toBe(false);
  });

  it('stops polling once cancelled', async () => {
    const fake = fakeBridge({
      list_accounts: () => ({ accounts: [], active_account_id: null }),
      start_microsoft_login: () => ({ started: true }),
      poll_microsoft_login: () => ({ status: 'pending' }),
      cancel_microsoft_login: () => null,
    });
    useBridge(fake.bridge);
    const store = new AccountsStore({ intervalMs: 5 });
    const signing = store.startSignIn();
    await new Promise((resolve) => setTimeout(resolve, 20));
    await store.cancelSignIn();
    await signing;
    const polls = fake.named('poll_microsoft_login').length;
    await new Promise((resolve) => setTimeout(resolve, 30));
    expect(fake.named('poll_microsoft_login').length).toBe(polls);
    expect(store.signIn).toBe('idle');
  });

  it('lists the account a completion stored after the user cancelled', async () => {
    let finish: (status: unknown) => void = () => {};
    let list = { accounts: [] as (typeof steve)[], active_account_id: null as string | null };
    const fake = fakeBridge({
      list_accounts: () => list,
      start_microsoft_login: () => ({ started: true }),
      poll_microsoft_login: () => new Promise((resolve) => (finish = resolve)),
      cancel_microsoft_login: () => null,
    });
    useBridge(fake.bridge);
    const store = new AccountsStore({ intervalMs: 1 });
    const signing = store.startSignIn();
    await new Promise((resolve) => setTimeout(resolve, 5));
    await store.cancelSignIn();
    list = { accounts: [steve], active_account_id: steve.id };
    finish({ status: 'success', account: steve });
    await signing;
    expect(store.signIn).toBe('idle');
    expect(store.active).toEqual(steve);
  });

    it('shows the retry countdown the core announces', async () => {
    const fake = fakeBridge({ list_accounts: () => ({ accounts: [], active_account_id: null }) });
    useBridge(fake.bridge);
    const store = new AccountsStore();
    await store.connect();
    fake.emit('microsoft-login-retry', { seconds: 5, attempt: 1, attempts: 3 });
    expect(store.retry).toEqual({ seconds: 5, attempt: 1, attempts: 3 });
  });

  it('reads the list again after a removal, and keeps a refusal text', async () => {
    const fake = fakeBridge({
      list_accounts: () => ({ accounts: [steve], active_account_id: steve.id }),
      remove_account: () => Promise.reject('The account store could not be read.'),
    });
    useBridge(fake.bridge);
    const store = new AccountsStore();
    await store.remove(steve.id);
    expect(fake.named('list_accounts')).toHaveLength(1);
    expect(store.error).toBe('The account store could not be read.');
    expect(store.errorFor).toBe(steve.id);
  });

  it('lets go of the row a refusal was about once a later change goes through', async () => {
    let refuse = true;
    const fake = fakeBridge({
      list_accounts: () => ({ accounts: [steve], active_account_id: steve.id }),
      set_active_account: () => (refuse ? Promise.reject('The account store could not be written.') : null),
    });
    useBridge(fake.bridge);
    const store = new AccountsStore();
    await store.select(steve.id);
    expect([store.error, store.errorFor]).toEqual(['The account store could not be written.', steve.id]);
    refuse = false;
    await store.select(steve.id);
    expect([store.error, store.errorFor]).toEqual([null, null]);
  });
});
