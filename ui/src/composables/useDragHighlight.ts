import { ref } from 'vue'

// Highlight while something is dragged over an element. Entering a child fires dragenter on
// the child before dragleave on the parent, so a depth count keeps the highlight steady.
export function useDragHighlight() {
  const active = ref(false)
  let depth = 0
  return {
    active,
    onEnter() {
      depth += 1
      active.value = true
    },
    onLeave() {
      depth = Math.max(0, depth - 1)
      if (depth === 0) active.value = false
    },
    reset() {
      depth = 0
      active.value = false
    },
  }
}
