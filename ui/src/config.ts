// Build-time settings. The about view's contact handle is the maker's own; the default is a
// neutral placeholder, replaced by setting VITE_KESTROVA_CONTACT_HANDLE when building.
export const APP_VERSION = '1.0.1'
export const CONTACT_HANDLE: string = import.meta.env.VITE_KESTROVA_CONTACT_HANDLE || 'your-handle'
