import type { CategoryKey } from '../catalogue/features'

// Per-category look of the home view's cards and group labels.
export interface CategoryStyle {
  card: string
  iconSquare: string
  iconColor: string
}

export const categoryStyles: Record<CategoryKey, CategoryStyle> = {
  'pdf-export': {
    card: 'border-sky-100 bg-sky-50 hover:bg-sky-100 dark:border-sky-900/60 dark:bg-sky-950/20 dark:hover:bg-sky-950/30',
    iconSquare: 'bg-sky-100 dark:bg-sky-950/40',
    iconColor: '#5B9BD5',
  },
  'to-pdf': {
    card: 'border-amber-100 bg-amber-50 hover:bg-amber-100 dark:border-amber-900/60 dark:bg-amber-950/20 dark:hover:bg-amber-950/30',
    iconSquare: 'bg-amber-100 dark:bg-amber-950/40',
    iconColor: '#E89840',
  },
  'split-merge': {
    card: 'border-violet-100 bg-violet-50 hover:bg-violet-100 dark:border-violet-900/60 dark:bg-violet-950/20 dark:hover:bg-violet-950/30',
    iconSquare: 'bg-violet-100 dark:bg-violet-950/40',
    iconColor: '#A68BD8',
  },
}

// The home cards' own records; the view draws them with the per-category style above.
export interface HomeCard {
  key: CategoryKey
  target: CategoryKey
  title: string
  subtitle: string
  gradient: string
}
