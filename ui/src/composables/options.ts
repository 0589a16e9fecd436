import type { FeatureDef, FeatureOption, OptionValue } from '../catalogue/features'
import { zhCN } from '../texts/zh-CN'

export type ValueOf = (key: string) => OptionValue

// Options shown for the current values: some apply only while another option has a given value.
export function shownOptions(feature: FeatureDef, valueOf: ValueOf): FeatureOption[] {
  return (feature.options ?? []).filter(
    (o) => !o.shownWhen || valueOf(o.shownWhen.key) === o.shownWhen.value,
  )
}

// What a run will do with each file, in words: the chosen choices and the values typed in.
export function optionSummary(feature: FeatureDef, valueOf: ValueOf): string {
  const parts: string[] = []
  for (const option of shownOptions(feature, valueOf)) {
    const value = valueOf(option.key)
    if (option.type === 'select') {
      parts.push(option.choices?.find((c) => c.value === String(value))?.label ?? String(value))
    } else if (option.type === 'password') {
      // Only whether one was typed: the summary is shown and logged.
      if (value !== '') parts.push(`${option.label}：${zhCN.options.passwordSet}`)
    } else if (value !== '') {
      // The labels' bracketed notes are for the field, not for the summary.
      parts.push(`${option.label.replace(/（[^）]*）/g, '')}：${value}`)
    }
  }
  return parts.join('，')
}
