// The settings record: the stored copy, the player's draft, and saving it. A refused save names
// the key it concerns where it can, so the screen shows the error at that field.

import { errorText, invoke } from '../bridge/client';
import type { JavaRuntimeInfo, Settings, SystemInfo } from '../bridge/records';
import { javaPathProblem, jvmArgsProblem } from '../lib/field_checks';

export class SettingsStore {
  stored = $state<Settings | null>(null);
  draft = $state<Settings | null>(null);
  system = $state<SystemInfo | null>(null);
  error = $state<string | null>(null);
  fieldErrors = $state<Record<string, string>>({});
  // The value each field error was given for: once the player changes it, its error stops applying.
  private refusedValues = $state<Record<string, string>>({});
  saving = $state(false);
  savedAt = $state(0);

  get standingFieldErrors(): Record<string, string> {
    const standing: Record<string, string> = {};
    for (const [key, text] of Object.entries(this.fieldErrors)) {
      if (this.draft && valueText(this.draft, key) === this.refusedValues[key]) standing[key] = text;
    }
    return standing;
  }

  private refuseFields(errors: Record<string, string>, record: Settings): void {
    this.fieldErrors = errors;
    this.refusedValues = Object.fromEntries(Object.keys(errors).map((key) => [key, valueText(record, key)]));
  }

  get dirty(): boolean {
    return this.stored !== null && this.draft !== null && JSON.stringify(this.stored) !== JSON.stringify(this.draft);
  }

  async load(): Promise<void> {
    try {
      const [settings, system] = await Promise.all([invoke('get_settings'), invoke('get_system_info')]);
      this.stored = settings;
      this.draft = structuredClone(settings);
      this.system = system;
      this.error = null;
    } catch (failure) {
      this.error = errorText(failure);
    }
  }

  // Replaces the draft by `edit` of a plain copy of it; nothing while there is none.
  editDraft(edit: (draft: Settings) => Settings): void {
    if (this.draft) this.draft = edit($state.snapshot(this.draft) as Settings);
  }

  revert(): void {
    if (this.stored) this.draft = structuredClone($state.snapshot(this.stored));
    this.fieldErrors = {};
    this.error = null;
  }

  async save(): Promise<boolean> {
    if (!this.draft) return false;
    const record = $state.snapshot(this.draft) as Settings;
    const local = checkDraft(record, this.system);
    this.refuseFields(local, record);
    if (Object.keys(local).length > 0) return false;
    this.saving = true;
    try {
      if (record.java_executable !== undefined) {
        const info = await invoke('get_java_runtime_info', { versionId: record.selected_version ?? null, settingsOverride: record });
        const unused = javaPathUnused(info);
        if (unused) {
          this.refuseFields({ java_executable: unused }, record);
          return false;
        }
      }
      await invoke('save_settings', { settings: record });
      this.stored = structuredClone(record);
      this.error = null;
      this.savedAt = Date.now();
      return true;
    } catch (failure) {
      const text = errorText(failure);
      const key = fieldNamed(text, record);
      if (key) this.refuseFields({ [key]: text }, record);
      else this.error = text;
      return false;
    } finally {
      this.saving = false;
    }
  }
}

function valueText(record: Settings, key: string): string {
  return JSON.stringify((record as unknown as Record<string, unknown>)[key]) ?? '';
}

// Checks the page can make before asking the core; the core's own checks still decide.
export function checkDraft(draft: Settings, system: SystemInfo | null): Record<string, string> {
  const errors: Record<string, string> = {};
  if (!Number.isInteger(draft.ram_gb) || draft.ram_gb < 1) errors.ram_gb = 'Memory must be a whole number of GB, at least 1.';
  else if (system && draft.ram_gb > system.max_ram_gb) errors.ram_gb = `At most ${system.max_ram_gb} GB can be given to the game.`;
  if (draft.java_major_version !== undefined && (!Number.isInteger(draft.java_major_version) || draft.java_major_version < 8)) {
    errors.java_major_version = 'Choose a Java version of 8 or newer, or Auto.';
  }
  return { ...errors, ...typedFieldProblems(draft) };
}

// The typed fields' problems, shown while the player types.
export function typedFieldProblems(draft: Settings): Record<string, string> {
  const errors: Record<string, string> = {};
  const java = javaPathProblem(draft.java_executable ?? '');
  if (java) errors.java_executable = java;
  for (const [version, args] of Object.entries(draft.version_jvm_args ?? {})) {
    const problem = jvmArgsProblem(args);
    if (problem) {
      errors.version_jvm_args = `${problem} (the arguments for ${version})`;
      break;
    }
  }
  return errors;
}

// A manual Java the launch would not use (missing, not runnable): said, since the launch quietly
// takes another runtime instead.
export function javaPathUnused(info: JavaRuntimeInfo): string | null {
  const typed = info.settings_executable?.trim();
  if (!typed || info.launch_source === 'manual') return null;
  const instead = info.launch_path ? `${info.launch_path} (Java ${info.launch_version})` : 'a Java runtime the launcher installs';
  return `No usable Java at ${typed}: a launch would use ${instead} instead.`;
}

// The settings key an error text names, as the record reader writes it ("`ram_gb`" or "ram_gb").
export function fieldNamed(text: string, record: Settings): string | null {
  for (const key of Object.keys(record).sort((a, b) => b.length - a.length)) {
    if (text.includes('`' + key + '`') || new RegExp(`\\b${key}\\b`).test(text)) return key;
  }
  return null;
}


export const settings = new SettingsStore();
