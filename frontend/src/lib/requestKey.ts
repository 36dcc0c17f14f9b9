// Keys that let the cloud service count a repeated request once. Made from
// getRandomValues, which unlike randomUUID also works on plain-HTTP pages.

export function newRequestKey(): string {
  const bytes = new Uint8Array(16)
  crypto.getRandomValues(bytes)
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('')
}
