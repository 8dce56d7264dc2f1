// What the players read when one side's game connection ended, by the host proxy's reason.

const hostStopTexts: Record<string, string> = {
  cancelled: 'The world connection was cancelled.',
  channel_closed: 'The world connection closed before your friend’s game sent anything.',
  connect_failed: 'Your world could not be reached. Is it still open to LAN?',
  write_failed: 'Your friend’s first bytes could not be written to your world.',
  minecraft_eof: 'Your world ended a connection; the next join gets a fresh one.',
  write_closed: 'Writing to your world failed.',
  stopped: 'The world connection was stopped.',
};

export function hostStopText(reason: string): string {
  return hostStopTexts[reason] ?? `The world connection ended (${reason}).`;
}

const guestStopTexts: Record<string, string> = {
  connect_failed: 'Your friend’s world could not be reached.',
};

// What the guest reads when the host's side ended its game connection.
export function guestStopText(reason: string): string {
  return `${guestStopTexts[reason] ?? 'Your friend’s side ended the connection.'} Join again from Multiplayer.`;
}
