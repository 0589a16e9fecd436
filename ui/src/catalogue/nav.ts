import type { Component } from 'vue'
import { FileDown, FileUp, House, Scissors } from 'lucide-vue-next'
import { type CategoryKey, type FeatureId, featuresOf } from './features'

export interface NavNode {
  key: string
  labelKey: string
  icon: Component
  feature?: FeatureId
  children?: NavNode[]
}

export const categoryKeys: readonly CategoryKey[] = ['pdf-export', 'to-pdf', 'split-merge']

export const categoryIcons: Record<CategoryKey, Component> = {
  'pdf-export': FileDown,
  'to-pdf': FileUp,
  'split-merge': Scissors,
}

const categoryLabelKeys: Record<CategoryKey, string> = {
  'pdf-export': 'nav.pdfExport',
  'to-pdf': 'nav.toPdf',
  'split-merge': 'nav.splitMerge',
}

function featureNodes(category: CategoryKey): NavNode[] {
  return featuresOf(category).map((f) => ({
    key: f.id,
    labelKey: `feature.${f.id}.title`,
    icon: f.icon,
    feature: f.id,
  }))
}

export const navTree: readonly NavNode[] = [
  { key: 'home', labelKey: 'nav.home', icon: House },
  ...categoryKeys.map((c) => ({
    key: c,
    labelKey: categoryLabelKeys[c],
    icon: categoryIcons[c],
    children: featureNodes(c),
  })),
]

export function normaliseQuery(text: string): string {
  return text.trim().toLowerCase()
}

function matches(node: NavNode, query: string, translate: (key: string) => string): boolean {
  const haystack = [node.labelKey, translate(node.labelKey), node.feature ?? '', node.key]
    .join(' ')
    .toLowerCase()
  return haystack.includes(query)
}

// Filters the tree for the sidebar search; an empty query keeps the whole tree.
export function filterNav(
  tree: readonly NavNode[],
  rawQuery: string,
  translate: (key: string) => string,
): NavNode[] {
  const query = normaliseQuery(rawQuery)
  if (!query) return [...tree]
  const result: NavNode[] = []
  for (const node of tree) {
    if (node.children) {
      const kept = node.children.filter((child) => matches(child, query, translate))
      if (kept.length > 0) result.push({ ...node, children: kept })
      else if (matches(node, query, translate)) result.push({ ...node, children: [] })
    } else if (matches(node, query, translate)) {
      result.push(node)
    }
  }
  return result
}
