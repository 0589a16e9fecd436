// Build-time settings.
// Set by the build from the project version in CMakeLists.txt.
export const APP_VERSION: string = __KESTROVA_VERSION__
