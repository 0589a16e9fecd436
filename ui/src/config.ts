// Build-time settings.
export const APP_VERSION = '1.0.1'
