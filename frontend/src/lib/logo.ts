/**
 * Where the receipt logo is loaded from: an address beginning with "http" as
 * it is, anything else as a path in the cloud service's public file storage.
 */
export function receiptLogoAddress(logo: string | null | undefined, siteAddress: string): string {
  if (!logo) return ''
  if (logo.startsWith('http')) return logo
  return `${siteAddress.replace(/\/+$/, '')}/storage/${logo.replace(/^\/+/, '')}`
}
