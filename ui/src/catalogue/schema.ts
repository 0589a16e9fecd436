import type { Component } from 'vue'
import type { CategoryKey, FeatureId } from './features.generated'

export type OptionValue = string | number

export interface OptionChoice {
  value: string
  label: string
}

export interface FeatureOption {
  key: string
  label: string
  // A password is sent as text, masked in its field and never stored.
  type: 'select' | 'number' | 'text' | 'password'
  default?: OptionValue
  choices?: OptionChoice[]
  placeholder?: string
  // The field is shown only while another option of the feature holds the given value.
  shownWhen?: { key: string; value: OptionValue }
}

export interface FeatureDef {
  id: FeatureId
  title: string
  desc: string
  icon: Component
  color: string
  badge: string
  category: CategoryKey
  accept: string[]
  multiple: boolean
  command: string
  options?: FeatureOption[]
  // The output is made from all inputs together, so a run needs at least two of them.
  joinsInputs?: boolean
  // The back end names the output after the output-name field; other features ignore it.
  readsOutputName?: boolean
  // The converter takes the output-name field as its option "output_name".
  readsOutputNameOption?: boolean
  // The panel shows the first PDF's pages to pick from; the picks fill the option "pages".
  picksPages?: boolean
  // Files a run writes for each input and replaces when they exist, named from the input's
  // stem; an entry with `when` applies only while the options hold those values.
  outputs?: readonly OutputName[]
}

export interface OutputName {
  name: string
  when?: Record<string, OptionValue>
}
