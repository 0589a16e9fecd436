// The feature catalogue comes from features/features.json (see features.generated.ts); this
// module adds the lookups the views use.
import { features, type CategoryKey, type FeatureId } from './features.generated'
import type { FeatureDef } from './schema'

export type { FeatureDef, FeatureOption, OptionChoice, OptionValue } from './schema'
export { features, featureColors, featureTexts } from './features.generated'
export type { CategoryKey, FeatureId } from './features.generated'

export const featureIds: readonly FeatureId[] = features.map((f) => f.id)

export const featureById: Readonly<Record<FeatureId, FeatureDef>> = Object.fromEntries(
  features.map((f) => [f.id, f]),
) as Record<FeatureId, FeatureDef>

export function isFeatureId(key: string): key is FeatureId {
  return (featureIds as readonly string[]).includes(key)
}

export function featuresOf(category: CategoryKey): FeatureDef[] {
  return features.filter((f) => f.category === category)
}

// Fewest inputs a run of the feature can work with.
export function minFiles(feature: FeatureDef): number {
  return feature.joinsInputs ? 2 : 1
}
