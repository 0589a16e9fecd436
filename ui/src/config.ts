// Build-time settings. The about view's contact handle is the maker's own; the default is a
// neutral placeholder, replaced by setting VITE_KESTROVA_CONTACT_HANDLE when building.
// Set by the build from the project version in CMakeLists.txt.
export const APP_VERSION: string = __KESTROVA_VERSION__
export const CONTACT_HANDLE: string = import.meta.env.VITE_KESTROVA_CONTACT_HANDLE || 'your-handle'
