// The records the core answers with, as their JSON is written (snake_case keys).

import type { SlideshowGroups } from './background_records';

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
