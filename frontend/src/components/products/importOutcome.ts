/** What the import result dialog shows. */
export interface ImportOutcome {
  success: boolean
  imported: number
  skipped: number
  message: string
  errors: { row: number; reason: string }[]
}
