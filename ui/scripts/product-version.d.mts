export function productVersion(): string
