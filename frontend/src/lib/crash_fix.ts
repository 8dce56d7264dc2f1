// How a proposed crash fix reads to the player before it is applied. The core's own summary
// lines describe what did happen; these describe what would.

import type { CrashFixCommand } from '../bridge/crash_records';

const cacheOps = new Set<CrashFixCommand['op']>(['clear_natives_cache', 'clear_modpack_cache', 'clear_java_runtime_cache', 'clear_launch_caches']);

// Cleared caches and removed mod files are not brought back by an undo.
export function isDestructive(command: CrashFixCommand): boolean {
  return command.op === 'remove_mod' || cacheOps.has(command.op);
}

function forVersion(versionId: string | null): string {
  return versionId ? ` of ${versionId}` : ' of the selected version';
}

export function describeFix(command: CrashFixCommand): string {
  switch (command.op) {
    case 'set_ram_gb':
      return `Set the game's memory to ${command.value} GB`;
    case 'increase_ram_gb':
      return `Give the game ${command.by} GB more memory`;
    case 'set_java_major':
      return command.version === null ? 'Choose the Java version automatically' : `Use Java ${command.version}`;
    case 'set_java_executable':
      return command.path === null ? 'Stop using a manually chosen Java' : `Use the Java at ${command.path}`;
    case 'set_jvm_args':
      return command.args === null || command.args.trim() === ''
        ? `Remove the JVM arguments of ${command.version_id}`
        : `Set the JVM arguments of ${command.version_id} to "${command.args}"`;
    case 'clear_jvm_args':
      return `Remove the JVM arguments of ${command.version_id}`;
    case 'set_selected_version':
      return `Select Minecraft ${command.version_id}`;
    case 'disable_mod':
      return `Disable the mod ${command.slug}`;
    case 'enable_mod':
      return `Enable the mod ${command.slug}`;
    case 'add_mod': {
      const name = command.title ?? command.slug;
      const pinned = command.version_id ? ` (version ${command.version_id})` : '';
      return `Add the mod ${name}${pinned}${command.enabled ? '' : ', disabled'}`;
    }
    case 'remove_mod':
      return `Remove the mod ${command.slug}`;
    case 'set_mod_version':
      return command.version_id === null ? `Use the latest version of ${command.slug}` : `Use version ${command.version_id} of ${command.slug}`;
    case 'set_modpack_performance':
      return command.enabled ? 'Turn on the performance mods of the modpack' : 'Turn off the performance mods of the modpack';
    case 'set_active_modpack':
      return `Switch to the modpack ${command.id}`;
    case 'clear_dependency_override':
      return `Stop pinning the dependency ${command.project_key}`;
    case 'set_dependency_override':
      return `Pin the dependency ${command.project_key} to ${command.version_id}`;
    // Every cache command wipes the whole set of launch caches; the label says so rather than
    // promise a narrower wipe than the player gets.
    case 'clear_natives_cache':
      return `Clear the launch caches${forVersion(command.version_id)}, natives included`;
    case 'clear_modpack_cache':
      return 'Clear the launch caches, the mod cache included';
    case 'clear_java_runtime_cache':
      return 'Clear the launch caches, the downloaded Java runtimes included';
    case 'clear_launch_caches':
      return `Clear the launch caches${forVersion(command.version_id)}`;
    case 'set_active_game_instance':
      return `Switch to the game directory ${command.id}`;
    default:
      // A kind this page does not know yet still shows what it is.
      return `Apply "${(command as { op: string }).op}"`;
  }
}

// "applied_at" is whole seconds since 1970 as text.
export function appliedAtText(appliedAt: string): string {
  const seconds = Number(appliedAt);
  if (!Number.isFinite(seconds) || appliedAt.trim() === '') return appliedAt;
  return new Date(seconds * 1000).toLocaleString();
}
