import { computed, ref, watch, type Ref } from 'vue'

// Ticked rows of the file table, by path: reordering or deleting rows keeps the same files ticked.
export function useSelection(files: Ref<readonly string[]>) {
  const picked = ref<Set<string>>(new Set())
  watch(files, (list) => {
    const present = new Set(list)
    const kept = [...picked.value].filter((p) => present.has(p))
    if (kept.length !== picked.value.size) picked.value = new Set(kept)
  })
  const allPicked = computed(() => files.value.length > 0 && picked.value.size === files.value.length)
  return {
    picked,
    allPicked,
    toggleAll() {
      picked.value = allPicked.value ? new Set() : new Set(files.value)
    },
    toggle(path: string) {
      const next = new Set(picked.value)
      if (next.has(path)) next.delete(path)
      else next.add(path)
      picked.value = next
    },
    clear() {
      picked.value = new Set()
    },
  }
}
