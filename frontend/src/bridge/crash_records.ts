// The crash records as the core answers them: a failed launch's report and quick analysis, the
// full and quick analyses of the service, and the fix steps with their undo.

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
