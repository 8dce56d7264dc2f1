// The records the core answers with, as their JSON is written (snake_case keys).

export interface Settings {
  glass_style: string;
  solid_color: string;
  solid_follow_accent: boolean;
  ram_gb: number;
  selected_version?: string;
  minimize_on_launch: boolean;
  open_after_close: boolean;
  windows_autostart: boolean;
  app_icon: string;
  background_video_enabled: boolean;
  background_mode: string;
  background_custom_path?: string;
  background_custom_type?: string;
  background_color?: string;
  background_custom_accent?: string;
  background_accent_shift: number;
  background_accent_override?: string;
  background_default_video?: string;
  background_default_accent?: string;
  background_reactive_id?: string;
  background_reactive_text?: string;
  background_reactive_options: Record<string, unknown>;
  background_preset_revision: number;
  background_slideshow_enabled: boolean;
  background_slideshow_groups?: SlideshowGroups;
  unfocus_video_when_window_unfocused: boolean;
  receive_beta_updates: boolean;
  auto_update: boolean;
  hide_presence: boolean;
  discord_auto_friends: boolean;
  notify_friend_online: boolean;
  notify_friend_activity: boolean;
  last_seen_app_version?: string;
  use_ruvoui_when_compatible: boolean;
  prefer_dedicated_gpu: boolean;
  ruvoui_use_modrinth: boolean;
  java_executable?: string;
  java_major_version?: number;
  version_jvm_args?: Record<string, string>;
  ruvoui_language: string;
}

export interface SlideshowGroup {
  id: string;
  name: string;
  items: string[];
}

export interface SlideshowGroupSet {
  active: string;
  groups: SlideshowGroup[];
}

export interface SlideshowGroups {
  default: SlideshowGroupSet;
  reactive: SlideshowGroupSet;
  custom: SlideshowGroupSet;
}

// One picture or video of the backgrounds folder.
export interface BackgroundFile {
  path: string;
  media_type: 'image' | 'video';
  filename: string;
}

// An import's answer: `filename` is the name it was imported under, `accent_color` the colour
// found in it, when there is one.
export interface ImportedBackground extends BackgroundFile {
  accent_color?: string;
}

// What a local video plays from: the file itself or its proxy (`src` empty while one is made).
export interface PlaybackVideoSource {
  src: string;
  is_proxy: boolean;
  proxy_pending: boolean;
  poster: string | null;
  is_hls: boolean;
}

// What a default video plays from: its local file, or the loopback proxy's address.
export interface DefaultVideoSource {
  src: string;
  is_local: boolean;
  is_complete: boolean;
  proxy_pending: boolean;
  poster?: string;
  is_hls: boolean;
}

export interface DefaultVideoPreview {
  filename: string;
  label: string;
  poster: string | null;
  is_complete: boolean;
  downloading: boolean;
  bytes_downloaded: number;
  bytes_total: number | null;
  deleted: boolean;
}

export interface ProxyReady {
  source: string;
  proxy: string;
}

export interface PosterReady {
  source: string;
  poster: string;
  filename: string | null;
}

export interface GameInstance {
  id: string;
  name: string;
  path: string;
}

export interface InstancesConfig {
  active_id: string;
  instances: GameInstance[];
}

export interface SystemInfo {
  total_ram_gb: number;
  max_ram_gb: number;
  recommended_ram_gb: number;
  min_ram_gb: number;
}

export interface AccountSummary {
  id: string;
  username: string;
  avatar_url: string | null;
}

export interface AccountList {
  accounts: AccountSummary[];
  active_account_id: string | null;
}

export type LoginPollStatus =
  | { status: 'pending' }
  | { status: 'success'; account: AccountSummary }
  | { status: 'error'; message: string; resumable: boolean };

export interface LoginRetry {
  seconds: number;
  attempt: number;
  attempts: number;
}

export interface JavaRuntimeInfo {
  detected_path: string | null;
  detected_version: number | null;
  settings_executable: string | null;
  settings_major_override: number | null;
  launch_path: string | null;
  launch_version: number | null;
  launch_source: 'manual' | 'local' | 'system' | null;
  target_major: number;
  required_java: number;
}

export interface JvmArgsPreview {
  version_id: string;
  required_java: number;
  default_jvm_args: string[];
  custom_override: string | null;
}

export interface ClearedCaches {
  cleared: string[];
}

export interface VersionRepair {
  cleared: string[];
  broken_assets: number;
  shader_caches: number;
}

export interface LaunchProgress {
  message: string;
  progress: number;
}

export type CrashAction =
  | { type: 'IncreaseRam' }
  | { type: 'ClearNativesCache' }
  | { type: 'ClearLaunchCaches' }
  | { type: 'DisableMod'; slug_guess?: string }
  | { type: 'AddMissingDependency'; mod_id: string; dependency_id: string };

export interface CrashAnalysis {
  title: string;
  detail: string;
  suggestions: string[];
  action?: CrashAction;
}

// "minecraft:crash", and the rejection of a failed launch (there `version_id` is always a text).
export interface CrashReport {
  message: string;
  logs: string[];
  analysis: CrashAnalysis;
  version_id: string | null;
}

export interface AppUpdate {
  version: string;
  notes?: string;
  [key: string]: unknown;
}

// Skins and capes.
export interface OwnedCape {
  id: string;
  state: string;
  url: string;
  alias: string;
}

export interface SavedSkin {
  id: string;
  label: string;
  // A texture address, or for a skin made in the creator its PNG data URL, "#" and the id.
  url: string;
  variant: string;
  head_icon: string;
  source_uuid: string | null;
  added_at: number;
}

export interface SkinEditorState {
  account_id: string;
  username: string;
  active_skin_url: string;
  active_skin_variant: string;
  active_cape: OwnedCape | null;
  capes: OwnedCape[];
  saved_skins: SavedSkin[];
}

export interface PlayerLookup {
  uuid: string;
  username: string;
  skin_url: string | null;
  skin_variant: string;
  cape_url: string | null;
}

// Mods and modpacks.
export interface ModEntry {
  slug: string;
  title: string;
  icon_url: string | null;
  enabled: boolean;
  local_file: string | null;
  version_id: string | null;
}

export interface Modpack {
  id: string;
  name: string;
  base: 'sodium' | 'vulcan' | 'custom';
  performance_enabled: boolean;
  mods: ModEntry[];
  dependency_overrides: Record<string, string>;
  auto_default: { min: string; max: string; note: string } | null;
  loader: string;
  icon_url: string | null;
}

export interface ModsStoreRecord {
  modpacks: Modpack[];
  active_modpack_id: string;
  modpack_explicitly_selected: boolean;
}

export interface SharedModpackPayload {
  base: Modpack['base'];
  performance_enabled: boolean;
  mods: ModEntry[];
  dependency_overrides?: Record<string, string>;
  loader?: string;
}

export interface ModFileSpec {
  filename: string;
  url: string;
  sha1?: string | null;
}

export interface ModInstallResult {
  installed: string[];
  cached: string[];
  removed: string[];
  failed: string[];
}

export interface ModsProgress {
  message: string;
  progress: number;
}

export interface ModpackInspection {
  format: 'modrinth' | 'curseforge';
  name: string;
  version: string;
  minecraft: string | null;
  loader: string | null;
  modrinth_files: { path: string; sha1: string; downloads: string[] }[];
  curseforge_files: { project_id: number; file_id: number; required: boolean }[];
  skipped_files: number;
}

export interface RuvoUiProgress {
  phase: 'download' | 'verify' | 'done';
  filename: string;
  version: string | null;
  downloaded: number;
  total: number | null;
  progress: number;
}

// Resource packs (camelCase keys).
export interface ConvertedCopy {
  mcVersion: string;
  bytes: number;
  createdUnix: number;
  note: string | null;
}

export interface PackSummary {
  name: string;
  title: string;
  description: string;
  coverPngBase64: string | null;
  packFormat: number | null;
  formatLabel: string;
  compatible: boolean;
  displayVersion: string;
  convertible: boolean;
  copies: ConvertedCopy[];
  error: string | null;
  enabled: boolean;
}

export interface ResourcePackSet {
  id: string;
  name: string;
  packs: string[];
}

export interface ResourcePackListing {
  mcVersion: string;
  packs: PackSummary[];
  notice: string | null;
  superseded: boolean;
  activeSetId: string;
  sets: ResourcePackSet[];
}

export interface ResourcePackProgress {
  packName: string;
  message: string;
}

// Shader packs (camelCase keys).
export interface ShaderPack {
  name: string;
  title: string;
  coverPngBase64: string | null;
  bytes: number;
  active: boolean;
}

export interface ShaderPackList {
  shaders: ShaderPack[];
  activeName: string | null;
  notice: string | null;
}

// Worlds and their datapacks.
export interface ClientWorld {
  id: string;
  name: string;
  datapacks: string[];
}

export interface DatapackUpdate {
  project_id: string;
  version_id: string;
  version_number: string;
}

// One hit of Modrinth's search, as it answers it; only what the page shows is named.
export interface DatapackSearchHit {
  project_id: string;
  slug?: string;
  title?: string;
  description?: string;
  author?: string;
  downloads?: number;
  [key: string]: unknown;
}

export interface DatapackSearchAnswer {
  hits: DatapackSearchHit[];
  offset?: number;
  limit?: number;
  total_hits?: number;
  [key: string]: unknown;
}

// A fix step proposed by the crash analysis, as the core writes it: "op" first, every field of
// the kind present (null where absent). Sent back unchanged to apply it.
export type CrashFixCommand =
  | { op: 'set_ram_gb'; value: number }
  | { op: 'increase_ram_gb'; by: number }
  | { op: 'set_java_major'; version: number | null }
  | { op: 'set_java_executable'; path: string | null }
  | { op: 'set_jvm_args'; version_id: string; args: string | null }
  | { op: 'clear_jvm_args'; version_id: string }
  | { op: 'set_selected_version'; version_id: string }
  | { op: 'disable_mod'; slug: string }
  | { op: 'enable_mod'; slug: string }
  | { op: 'add_mod'; slug: string; title: string | null; enabled: boolean; version_id: string | null }
  | { op: 'remove_mod'; slug: string }
  | { op: 'set_mod_version'; slug: string; version_id: string | null }
  | { op: 'set_modpack_performance'; enabled: boolean }
  | { op: 'set_active_modpack'; id: string }
  | { op: 'clear_dependency_override'; project_key: string }
  | { op: 'set_dependency_override'; project_key: string; version_id: string }
  | { op: 'clear_natives_cache'; version_id: string | null }
  | { op: 'clear_modpack_cache' }
  | { op: 'clear_java_runtime_cache' }
  | { op: 'clear_launch_caches'; version_id: string | null }
  | { op: 'set_active_game_instance'; id: string };

// The answer of the full analysis; the quick one adds its confidence and candidate causes.
export interface CrashAnalysisResult {
  cause: string;
  fix: string;
  direct_fix: boolean;
  commands: CrashFixCommand[];
}

export interface QivFinding {
  id: string;
  label: string;
  probability: number;
}

export interface QivAnalysisResult extends CrashAnalysisResult {
  confidence: number;
  needs_detail: boolean;
  findings: QivFinding[];
  took_ms: number;
}

export interface CrashFixResult {
  applied: string[];
  warnings: string[];
  undo_id: string | null;
}

export interface CrashFixUndoInfoEntry {
  id: string;
  applied_at: string;
  summary: string;
  has_destructive_ops: boolean;
  destructive_ops: string[];
}

export interface CrashFixUndoInfo {
  entries: CrashFixUndoInfoEntry[];
}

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

// The default background videos: the list, each one's download state and the progress event.
export type DefaultVideoStatus = 'pending' | 'downloading' | 'complete' | 'failed';

export interface DefaultVideoEntry {
  filename: string;
  label: string;
  // A local file the service no longer lists.
  deleted: boolean;
}

export interface DefaultVideoDownloadState {
  filename: string;
  status: DefaultVideoStatus;
  bytes_downloaded: number;
  bytes_total: number | null;
  is_remote: boolean;
}

export interface DefaultVideoProgress {
  filename: string;
  status: DefaultVideoStatus;
  bytes_downloaded: number;
  bytes_total: number | null;
}
