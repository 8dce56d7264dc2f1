// The commands this front end calls: their camelCase arguments and their answers, as the command
// table states them. A command missing here cannot be called by mistake under another name.

import type {
  AccountList,
  AppUpdate,
  ClearedCaches,
  ClientWorld,
  DatapackSearchAnswer,
  DatapackUpdate,
  InstancesConfig,
  JavaRuntimeInfo,
  JvmArgsPreview,
  LoginPollStatus,
  ModEntry,
  ModFileSpec,
  ModInstallResult,
  Modpack,
  ModpackInspection,
  ModsStoreRecord,
  PlayerLookup,
  ResourcePackListing,
  SavedSkin,
  Settings,
  ShaderPackList,
  SharedModpackPayload,
  SkinEditorState,
  SystemInfo,
  VersionRepair,
} from './records';
import type {
  BackgroundFile,
  DefaultVideoDownloadState,
  DefaultVideoEntry,
  DefaultVideoPreview,
  DefaultVideoSource,
  ImportedBackground,
  PlaybackVideoSource,
} from './background_records';
import type {
  CrashAnalysisResult,
  CrashFixCommand,
  CrashFixResult,
  CrashFixUndoInfo,
  QivAnalysisResult,
} from './crash_records';
import type {
  AddressAvailability,
  AdminStatus,
  CommandHints,
  HostingStatus,
  LocalServerStatus,
  NetworkPreference,
  NetworkStatus,
  PendingWorldImport,
  PlayerListName,
  ServerBackup,
  ServerExtension,
  ServerPlans,
  ServerPlayer,
  ServerWorld,
} from './server_records';

import type { GuestJoinEndpoint, HostLanPort, SignalingLogin } from './play_together_records';
import type { DiscordStatus, FriendsListData, ModNotification, PresenceRoster, VoiceState } from './social_records';

type None = Record<string, never>;

interface WornSkinArgs {
  url: string;
  variant: string;
  sourceUsername?: string | null;
  sourceUuid?: string | null;
}

interface Command<Args, Answer> {
  args: Args;
  answer: Answer;
}

export interface Commands {
  // The shell's own areas.
  'plugin:app|version': Command<None, string>;
  'plugin:window|minimize': Command<None, null>;
  'plugin:window|close': Command<None, null>;
  'plugin:window|start_dragging': Command<None, null>;
  'plugin:dialog|open': Command<{ directory?: boolean; multiple?: boolean; title?: string }, string | null>;
  'plugin:dialog|save': Command<{ title?: string; defaultPath?: string }, string | null>;

  // Settings and game directories.
  get_settings: Command<None, Settings>;
  save_settings: Command<{ settings: Settings }, null>;
  get_system_info: Command<None, SystemInfo>;
  get_game_instances: Command<None, InstancesConfig>;
  add_game_instance: Command<{ name: string; path: string }, InstancesConfig>;
  remove_game_instance: Command<{ id: string }, InstancesConfig>;
  rename_game_instance: Command<{ id: string; name: string }, InstancesConfig>;
  set_active_game_instance: Command<{ id: string }, InstancesConfig>;
  extract_background_accent: Command<{ path: string }, string | null>;

  // Background media.
  list_backgrounds: Command<None, BackgroundFile[]>;
  import_background_bytes: Command<None, ImportedBackground>;
  delete_background: Command<{ path: string }, null>;
  clear_custom_background: Command<None, null>;
  rename_background: Command<{ path: string; name: string }, BackgroundFile>;
  resolve_playback_image_src: Command<{ path: string; kind?: 'thumb' | 'display' }, { src: string }>;
  resolve_playback_video_src: Command<{ path: string; prepareProxy?: boolean }, PlaybackVideoSource>;
  resolve_default_video_src: Command<{ filename: string; prepareProxy?: boolean }, DefaultVideoSource>;
  ensure_background_video_poster: Command<{ path: string }, string | null>;
  ensure_default_video_poster: Command<{ filename: string }, string | null>;
  list_default_video_previews: Command<None, DefaultVideoPreview[]>;

  // Accounts.
  list_accounts: Command<None, AccountList>;
  start_microsoft_login: Command<None, { started: boolean }>;
  poll_microsoft_login: Command<None, LoginPollStatus>;
  cancel_microsoft_login: Command<None, null>;
  resume_microsoft_login: Command<None, LoginPollStatus>;
  set_active_account: Command<{ id: string }, null>;
  remove_account: Command<{ id: string }, null>;

  // Versions, Java and maintenance.
  fetch_minecraft_version_catalog: Command<None, Record<string, unknown>>;
  fetch_version_tile_image: Command<{ url: string }, string>;
  get_java_runtime_info: Command<{ versionId?: string | null; settingsOverride?: Settings | null }, JavaRuntimeInfo>;
  get_version_jvm_args_preview: Command<{ versionId: string }, JvmArgsPreview>;
  clear_launch_caches: Command<{ versionId?: string | null }, ClearedCaches>;
  clear_natives_cache: Command<{ versionId: string }, null>;
  reinstall_version: Command<{ versionId: string; clearShaderCaches: boolean }, VersionRepair>;

  // The launch.
  begin_launch_preparation: Command<None, number>;
  cancel_launch_preparation: Command<None, null>;
  launch_minecraft: Command<
    { accountId: string; versionId: string; modsDir: string | null; modLoader: string | null; preparationGeneration: number },
    null
  >;
  kill_minecraft: Command<None, null>;
  get_minecraft_running: Command<None, boolean>;
  get_runtime_launch_logs: Command<None, string[]>;
  clear_runtime_launch_logs: Command<None, null>;

  // Mod loaders.
  check_fabric_available: Command<{ mcVersion: string }, boolean>;
  check_loader_available: Command<{ loader: string; mcVersion: string }, boolean>;

  // Mods and modpacks.
  list_modpacks: Command<None, ModsStoreRecord>;
  create_modpack: Command<{ name: string; loader?: string | null; iconUrl?: string | null }, Modpack>;
  clone_modpack: Command<{ id: string }, Modpack>;
  delete_modpack: Command<{ id: string }, null>;
  set_active_modpack: Command<{ id: string }, null>;
  set_modpack_performance: Command<{ modpackId: string; enabled: boolean }, null>;
  remove_mod_from_modpack: Command<{ modpackId: string; slug: string }, null>;
  set_mod_enabled: Command<{ modpackId: string; slug: string; enabled: boolean }, null>;
  set_mod_version: Command<{ modpackId: string; slug: string; versionId: string | null }, null>;
  set_dependency_override: Command<{ modpackId: string; projectKey: string; versionId: string }, null>;
  clear_dependency_override: Command<{ modpackId: string; projectKey: string }, null>;
  get_modpack_folder: Command<{ modpack: Modpack; mcVersion: string }, string>;
  import_shared_modpack: Command<{ name: string; modpack: SharedModpackPayload }, Modpack>;
  import_local_mod_bytes: Command<None, ModEntry>;
  stage_local_mod_for_clipboard: Command<{ modpackId: string; localFilename: string }, ModEntry>;
  adopt_staged_local_mod: Command<{ targetModpackId: string; stagedFilename: string }, ModEntry>;
  sync_local_mods: Command<{ modpackId: string; folder: string; filenames: string[] }, null>;
  install_mod_files: Command<
    { folder: string; files: ModFileSpec[]; keep?: string[] | null; preserveRuvoui?: boolean | null },
    ModInstallResult
  >;
  verify_mod_files: Command<{ folder: string; files: ModFileSpec[]; keep?: string[] | null }, string[]>;
  inspect_modpack_archive: Command<{ url: string }, ModpackInspection>;
  get_ruvoui_connected: Command<None, boolean>;

  // The in-game link's caches, notices and world-invite log.
  push_mod_notification: Command<
    {
      kind: string;
      message: string;
      from?: string | null;
      username?: string | null;
      worldName?: string | null;
      joinHost?: string | null;
      joinPort?: number | null;
      ready?: boolean | null;
      inviteId?: string | null;
      payload?: string | null;
    },
    ModNotification
  >;
  set_friends_cache: Command<{ data: FriendsListData }, null>;
  set_presence_roster: Command<{ data: PresenceRoster }, null>;
  set_chat_conversations: Command<{ conversations: unknown[] }, null>;
  set_chat_history: Command<{ conversationId: string; messages: unknown[] }, null>;
  set_voice_state: Command<{ state: VoiceState }, null>;
  get_voice_state: Command<None, VoiceState>;
  append_world_invite_log: Command<{ level: string; message: string; detail?: string | null }, null>;
  get_world_invite_log_path: Command<None, string>;
  write_world_invite_last_error: Command<{ stage: string; error: string; state: string }, string>;
  get_world_invite_last_error_path: Command<None, string>;
  start_discord_link: Command<None, string>;
  complete_discord_link: Command<{ discordUserId: string; username: string }, DiscordStatus>;
  unlink_discord: Command<None, DiscordStatus>;
  get_discord_status: Command<None, DiscordStatus>;

  // The launcher itself.
  check_for_app_update: Command<{ beta: boolean }, AppUpdate | null>;
  install_app_update: Command<{ beta: boolean }, null>;

  // Skins and capes.
  get_skin_editor_state: Command<None, SkinEditorState>;
  upload_skin: Command<{ dataBase64: string; variant: string; label: string }, SkinEditorState>;
  apply_skin: Command<WornSkinArgs, SkinEditorState>;
  save_skin_only: Command<WornSkinArgs, SkinEditorState>;
  apply_cape: Command<{ capeId?: string | null }, SkinEditorState>;
  save_created_skin: Command<{ dataBase64: string; variant: string; label: string }, SavedSkin[]>;
  export_created_skin: Command<{ path: string; dataBase64: string }, null>;
  rename_saved_skin: Command<{ skinId: string; newLabel: string }, SkinEditorState>;
  remove_saved_skin: Command<{ skinId: string }, SkinEditorState>;
  search_player: Command<{ username: string }, PlayerLookup>;
  get_skin_head: Command<{ id: string }, string>;

  // Resource packs.
  list_resource_packs: Command<{ mcVersion: string }, ResourcePackListing>;
  set_resource_pack_enabled: Command<{ name: string; enabled: boolean; mcVersion: string }, ResourcePackListing>;
  create_resource_pack_set: Command<{ name: string; mcVersion: string }, ResourcePackListing>;
  clone_resource_pack_set: Command<{ id: string; mcVersion: string }, ResourcePackListing>;
  delete_resource_pack_set: Command<{ id: string; mcVersion: string }, ResourcePackListing>;
  set_active_resource_pack_set: Command<{ id: string; mcVersion: string }, ResourcePackListing>;
  remove_resource_pack_from_set: Command<{ setId: string; packName: string; mcVersion: string }, ResourcePackListing>;
  import_resource_packs: Command<{ paths: string[]; mcVersion: string }, ResourcePackListing>;
  import_resource_pack_bytes: Command<None, ResourcePackListing>;
  download_resource_pack: Command<{ url: string; fileName: string; mcVersion: string }, ResourcePackListing>;
  export_resource_pack: Command<{ packName: string; mcVersion: string | null; destPath: string }, null>;
  ensure_resource_pack_conversions: Command<{ mcVersion: string }, ResourcePackListing>;
  convert_resource_pack: Command<{ packName: string; mcVersion: string }, ResourcePackListing>;
  delete_resource_pack_copy: Command<{ packName: string; mcVersion: string }, ResourcePackListing>;
  cancel_resource_pack_conversions: Command<None, null>;

  // Shader packs.
  list_shader_packs: Command<None, ShaderPackList>;
  set_active_shader: Command<{ name: string }, ShaderPackList>;
  clear_active_shader: Command<None, ShaderPackList>;
  delete_shader_pack: Command<{ name: string }, ShaderPackList>;
  download_shader_pack: Command<{ url: string; fileName: string }, ShaderPackList>;
  import_shader_packs: Command<{ paths: string[] }, ShaderPackList>;
  import_shader_pack_bytes: Command<None, ShaderPackList>;
  export_shader_pack: Command<{ name: string; destPath: string }, null>;

  // Worlds and datapacks.
  client_worlds: Command<None, ClientWorld[]>;
  client_datapack_remove: Command<{ world: string; filename: string }, null>;
  client_datapack_search: Command<{ query: string; offset: number; mcVersion: string }, DatapackSearchAnswer>;
  client_datapack_install: Command<{ world: string; projectId: string; mcVersion: string; versionId?: string | null }, string>;
  client_datapack_install_cf: Command<
    { world: string; modId: number; fileId: number; url: string; sha1?: string | null },
    string
  >;
  client_datapack_updates: Command<{ world: string; mcVersion: string }, DatapackUpdate[]>;

  // Crash analysis and its fixes.
  analyze_crash_logs: Command<{ error: string; logs: string[] }, CrashAnalysisResult>;
  analyze_crash_logs_qiv: Command<{ error: string; logs: string[] }, QivAnalysisResult>;
  execute_crash_fix_commands: Command<{ commands: CrashFixCommand[] }, CrashFixResult>;
  get_crash_fix_undo_info: Command<None, CrashFixUndoInfo>;
  undo_crash_fix: Command<{ undoId: string }, number>;

  // The local server.
  local_server_status: Command<None, LocalServerStatus>;
  local_server_clear_logs: Command<None, null>;
  local_server_install: Command<
    {
      name: string;
      version: string;
      memoryMb: number;
      eulaAccepted: boolean;
      ownerWhitelisted?: boolean;
      ownerAdmin?: boolean;
    },
    LocalServerStatus
  >;
  local_server_start: Command<None, LocalServerStatus>;
  local_server_stop: Command<None, LocalServerStatus>;
  local_server_paper_channels: Command<None, { stable: boolean; beta: boolean }>;
  local_server_software: Command<{ engine: string; spigotJar: string | null; allowBeta: boolean }, null>;
  local_server_save_settings: Command<{ properties: Record<string, string>; memoryMb: number; name: string }, null>;
  local_server_command: Command<{ command: string }, null>;
  local_server_command_hints: Command<{ input: string }, CommandHints>;
  local_server_generate_hints: Command<None, null>;
  local_server_open_overview: Command<None, null>;

  // The default background videos.
  list_default_videos: Command<None, DefaultVideoEntry[]>;
  list_default_video_download_states: Command<None, DefaultVideoDownloadState[]>;
  prioritize_default_video_download: Command<{ filename: string }, null>;

  // The local server's administration: properties, game rules and the player lists.
  local_server_admin_status: Command<None, AdminStatus>;
  local_server_set_rules: Command<{ rules: Record<string, string> }, null>;
  local_server_player: Command<{ list: PlayerListName; name: string; add: boolean; level: number }, null>;
  local_server_player_profile: Command<{ name: string }, ServerPlayer>;

  // The local server's worlds.
  local_server_worlds: Command<None, ServerWorld[]>;
  local_server_plans: Command<None, ServerPlans>;
  local_server_save_plans: Command<{ plans: ServerPlans }, null>;
  local_server_automation_status: Command<None, string | null>;
  local_server_backup: Command<None, null>;
  local_server_backups: Command<None, ServerBackup[]>;
  local_server_restore: Command<{ id: string }, null>;
  local_server_select_world: Command<{ worldId: string }, null>;
  local_server_create_world: Command<{ name: string; seed: string; worldType: string; minY: number; height: number }, null>;
  local_server_import_world: Command<{ source: string; name: string }, null>;
  local_server_export_world: Command<{ worldId: string; destination: string }, null>;
  local_server_import_pending: Command<None, PendingWorldImport | null>;
  local_server_import_decide: Command<{ requestId: string; approve: boolean }, null>;
  local_server_version: Command<{ version: string; worldId?: string | null; spigotJar?: string | null }, null>;

  // The local server's plugins, mods and datapacks.
  local_server_extensions: Command<None, ServerExtension[]>;
  local_server_extension_change: Command<{ projectId: string; world: string | null; action: 'enable' | 'disable' | 'remove' }, null>;
  local_server_extension_search: Command<{ kind: string; query: string; offset: number; engine?: string | null }, DatapackSearchAnswer>;
  // `world`: a datapack goes into that world instead of the active one.
  local_server_extension_install: Command<{ kind: string; projectId: string; world?: string | null }, null>;
  local_server_extension_import: Command<{ kind: string; source: string }, null>;
  local_server_extension_install_cf: Command<
    { kind: string; modId: number; fileId: number; url: string; sha1: string; title: string; iconUrl?: string | null },
    null
  >;
  local_server_extension_updates: Command<None, string[]>;

  // Public sharing of the local server and its reserved address.
  local_hosting_status: Command<None, HostingStatus>;
  local_hosting_start: Command<None, HostingStatus>;
  local_hosting_stop: Command<None, HostingStatus>;
  local_hosting_import: Command<{ source: string }, HostingStatus>;
  local_hosting_address_check: Command<{ name: string }, AddressAvailability>;
  local_hosting_address_sync: Command<None, HostingStatus>;
  local_hosting_address_reserve: Command<{ name: string }, HostingStatus>;
  local_hosting_network_status: Command<None, NetworkStatus>;
  local_hosting_network_check: Command<{ resetFailures?: boolean | null }, null>;
  local_hosting_network_save: Command<{ preference: NetworkPreference }, null>;
  prepare_signaling_login: Command<{ challenge?: string | null }, SignalingLogin>;

  // The LAN-world proxies of "Play together".
  get_host_lan_port: Command<None, HostLanPort | null>;
  start_host_tcp_proxy: Command<None, null>;
  stop_host_tcp_proxy: Command<None, null>;
  start_guest_tcp_proxy: Command<None, null>;
  stop_guest_tcp_proxy: Command<None, null>;
  get_guest_join_endpoint: Command<None, GuestJoinEndpoint>;
}

export type CommandName = keyof Commands;
export type CommandArgs<K extends CommandName> = Commands[K]['args'];
export type CommandAnswer<K extends CommandName> = Commands[K]['answer'];
