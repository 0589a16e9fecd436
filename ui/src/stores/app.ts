import { defineStore } from 'pinia'
import { ref } from 'vue'
import { isFeatureId } from '../catalogue/features'
import { categoryKeys } from '../catalogue/nav'

// Which view is shown and how the sidebar looks; lives for the page only.
export const useAppStore = defineStore('app', () => {
  const activeKey = ref('home')
  const expanded = ref<Record<string, boolean>>(
    Object.fromEntries(categoryKeys.map((k) => [k, true])),
  )
  const sidebarCollapsed = ref(false)

  function setKey(key: string) {
    activeKey.value = key
  }
  function toggleExpand(category: string) {
    expanded.value[category] = !expanded.value[category]
  }
  function toggleSidebar() {
    sidebarCollapsed.value = !sidebarCollapsed.value
  }
  function isFeature(key: string) {
    return isFeatureId(key)
  }

  return { activeKey, expanded, sidebarCollapsed, setKey, toggleExpand, toggleSidebar, isFeature }
})
