import { defineStore } from 'pinia'
import { markRaw } from 'vue'
import type { FeatureDef, FeatureId } from '../catalogue/features'
import { createPanelController, type PanelController } from '../composables/panelController'

// One controller per feature for as long as the window is open: leaving a panel keeps its
// files, options, folder and last result, and a run goes on while another view is shown.
export const usePanelStore = defineStore('panels', () => {
  const controllers = new Map<FeatureId, PanelController>()

  function controllerFor(feature: FeatureDef): PanelController {
    let ctl = controllers.get(feature.id)
    if (!ctl) {
      ctl = markRaw(createPanelController(feature))
      controllers.set(feature.id, ctl)
    }
    return ctl
  }

  // The controllers of the features with a run going on.
  function running(): PanelController[] {
    return [...controllers.values()].filter((c) => c.state.running)
  }

  return { controllerFor, running }
})
