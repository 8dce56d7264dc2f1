// The local server's records as the core answers them: its status and configuration, its public
// sharing and network, the console's hints, worlds, plans and backups, extensions, settings and
// player lists.

// The local server: the status snapshot `local_server_status` and the lifecycle commands answer.
export type LocalServerPhase = 'not-installed' | 'installing' | 'starting' | 'running' | 'stopping' | 'stopped' | 'error';

export interface LocalServerRuntime {
  args: string[];
  // Path relative to the server folder and the file's digest.
  files: [string, string][];
}

export interface LocalServerConfig {
  id: string;
  name: string;
  version: string;
  memory_mb: number;
  java_major: number;
  jar_sha1: string;
  port: number;
  engine: string;
  runtime: LocalServerRuntime | null;
}

// Public sharing of the local server, as the sharing and address commands answer it.
export type HostingPhase = 'connecting' | 'online' | 'offline' | 'error';
export interface HostingStatus {
  configured: boolean;
  phase: HostingPhase;
  host: string | null;
  local_port: number;
  message: string | null;
}

// The connection preference and what the network check beside the tunnel reports.
export type NetworkMode = 'auto' | 'upnp' | 'natpmp' | 'existing' | 'tunnel';
export interface NetworkPreference {
  mode: NetworkMode;
  port: number;
}
export interface NetworkMethod {
  id: 'upnp' | 'natpmp' | 'existing';
  available: boolean;
  reason: string;
}
export interface NetworkStatus {
  preference: NetworkPreference;
  active: 'tunnel' | 'offline' | 'upnp' | 'natpmp' | 'existing';
  direct_ready: boolean;
  message: string;
  methods: NetworkMethod[];
}

// A world the in-game mod offers to copy into the local server, waiting for the player.
export interface PendingWorldImport {
  id: string;
  server_id: string;
  save_folder: string;
  display_name: string;
}

export interface AddressAvailability {
  name: string;
  available: boolean;
  current: boolean;
}

export interface LocalServerStatus {
  phase: LocalServerPhase;
  installed: LocalServerConfig | null;
  message: string | null;
  logs: string[];
  // An install, a file change or a start before its process: the files are held.
  file_busy: boolean;
}

export interface CommandSuggestion {
  // The whole console line once the suggestion is taken; ends with a space.
  insert: string;
  label: string;
  detail: string;
}

export interface CommandHints {
  source: string;
  suggestions: CommandSuggestion[];
  usage: string;
  tree?: unknown;
}

// One world of the local server; the active one comes first.
export interface ServerWorld {
  id: string;
  name: string;
  active: boolean;
  generated: boolean;
  seed: string | null;
  data_version: number | null;
  minecraft_version: string | null;
  min_y: number | null;
  height: number | null;
}

// The local server's automation plans and backups, keys as the core writes them.
export interface ServerSchedule {
  id: string;
  enabled: boolean;
  mode: 'daily' | 'interval';
  minutes: number;
  time: string;
  message: string;
  announce: boolean;
  countdown: boolean;
}

export interface ServerPlans {
  auto_share: boolean;
  let_friends_join: boolean;
  overview_auto_open: boolean;
  backups: ServerSchedule[];
  restarts: ServerSchedule[];
  messages: ServerSchedule[];
}

export interface ServerBackup {
  id: string;
  created: string;
  version: string;
  engine: string;
  bytes: number;
  files: number;
  label: string;
}

// One managed plugin, mod or datapack of the local server, keys as the core writes them.
export interface ServerExtension {
  icon_url: string | null;
  local: boolean;
  project_id: string;
  version_id: string;
  title: string;
  kind: 'plugin' | 'mod' | 'datapack';
  engine: string;
  world: string | null;
  path: string;
  hash: string;
  enabled: boolean;
  requires: string[];
  required_versions: Record<string, string>;
  incompatible: string[];
  game_versions: string[];
}

// One editable setting of the local server (a property or a game rule), as the core's schema gives it.
export interface SchemaEntry {
  key: string;
  label: string;
  kind: 'boolean' | 'select' | 'number' | 'text';
  default: string;
  min: number;
  // For "text": the longest value in characters.
  max: number;
  options: string[];
  note: string;
}

// One entry of the whitelist, the operators or the bans; optional keys only where the file has them.
export interface ServerPlayer {
  uuid: string;
  name: string;
  reason?: string;
  created?: string;
  source?: string;
  expires?: string;
  level?: number;
  bypassesPlayerLimit?: boolean;
}

export type PlayerListName = 'whitelist' | 'administrators' | 'banned';

// The administration screen's snapshot: every property and rule value as text.
export interface AdminStatus {
  schema: SchemaEntry[];
  properties: Record<string, string>;
  rule_schema: SchemaEntry[];
  rules: Record<string, string>;
  whitelist: ServerPlayer[];
  administrators: ServerPlayer[];
  banned: ServerPlayer[];
}
