import { defineStore } from 'pinia'
import { ref } from 'vue'
import { features, featureById, isFeatureId, type OptionValue } from '../catalogue/features'
import { readStored, writeStored } from './storage'

export const SETTINGS_KEY = 'kestrova.settings.v1'
// The output folder the user picked last, offered to every panel that has none yet.
export const OUTPUT_DIR_KEY = 'kestrova.outputDir.v1'

// The caj2pdf program chosen in the settings dialog travels as this option of the CAJ feature.
export const CAJ_FEATURE = 'caj2pdf'
export const CAJ_PROGRAM_KEY = 'caj2pdf_bin'

export type OptionMap = Record<string, OptionValue>
export type OptionsByFeature = Record<string, OptionMap>

function defaultsFor(featureId: string): OptionMap {
  if (!isFeatureId(featureId)) return {}
  const map: OptionMap = {}
  for (const opt of featureById[featureId].options ?? []) map[opt.key] = opt.default ?? ''
  return map
}

// The options as they may be written to storage: passwords are left out.
export function storableOptions(options: OptionsByFeature): OptionsByFeature {
  const kept: OptionsByFeature = {}
  for (const [id, map] of Object.entries(options)) {
    const secret = new Set(
      isFeatureId(id)
        ? (featureById[id].options ?? []).filter((o) => o.type === 'password').map((o) => o.key)
        : [],
    )
    kept[id] = Object.fromEntries(Object.entries(map).filter(([key]) => !secret.has(key)))
  }
  return kept
}

export function defaultOptions(): OptionsByFeature {
  return Object.fromEntries(features.map((f) => [f.id, defaultsFor(f.id)]))
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

// Stored maps are laid over the defaults: stored keys win, unknown features are dropped.
export function loadOptions(text: string | null): OptionsByFeature {
  const defaults = defaultOptions()
  if (text === null) return defaults
  let stored: unknown
  try {
    stored = JSON.parse(text)
  } catch {
    return defaults
  }
  if (!isPlainObject(stored)) return defaults
  for (const id of Object.keys(defaults)) {
    const own = stored[id]
    // A password found in storage is never read back.
    if (isPlainObject(own)) {
      defaults[id] = { ...defaults[id], ...storableOptions({ [id]: own as OptionMap })[id] }
    }
  }
  return defaults
}

export const useSettingsStore = defineStore('settings', () => {
  const options = ref<OptionsByFeature>(loadOptions(readStored(SETTINGS_KEY)))

  const lastOutputDir = ref(readStored(OUTPUT_DIR_KEY) ?? '')

  function rememberOutputDir(dir: string) {
    lastOutputDir.value = dir
    writeStored(OUTPUT_DIR_KEY, dir)
  }

  function persist() {
    writeStored(SETTINGS_KEY, JSON.stringify(storableOptions(options.value)))
  }

  function getOptions(featureId: string): OptionMap {
    return options.value[featureId] ?? {}
  }

  function setOption(featureId: string, key: string, value: OptionValue) {
    if (!options.value[featureId]) options.value[featureId] = {}
    options.value[featureId][key] = value
    persist()
  }

  function removeOption(featureId: string, key: string) {
    if (!options.value[featureId] || !(key in options.value[featureId])) return
    delete options.value[featureId][key]
    persist()
  }

  function resetFeature(featureId: string) {
    options.value[featureId] = defaultsFor(featureId)
    persist()
  }

  return {
    options,
    lastOutputDir,
    getOptions,
    setOption,
    removeOption,
    resetFeature,
    persist,
    rememberOutputDir,
  }
})
