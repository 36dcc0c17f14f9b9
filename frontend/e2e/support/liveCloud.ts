// The real cloud service (build/dagamora-cloud) with a fresh SQLite data
// folder, listening where the built page calls it (the baked base URL,
// localhost:8000), so the browser talks to it directly: uploads go over a
// real socket and report their progress. The port must be free.
import { spawn, type ChildProcess } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import type { BrowserContext } from 'playwright-core'
import { CLOUD_URL } from './fakeCloud'

export const CLOUD_BINARY = join(import.meta.dirname, '..', '..', '..', 'build', 'dagamora-cloud')

export interface LiveCloud {
  /** Where the service answers: "http://127.0.0.1:8000" */
  origin: string
  superadminPassword: string
  /** Lets the context's cloud calls reach this service instead of the fake. */
  attach(context: BrowserContext): Promise<void>
  stop(): Promise<void>
}

export async function startLiveCloud(pageOrigin: string): Promise<LiveCloud> {
  if (!existsSync(CLOUD_BINARY)) throw new Error(`${CLOUD_BINARY} is missing: build the cloud service first`)
  const dataDir = mkdtempSync(join(tmpdir(), 'dagamora-live-'))
  const { hostname, port: cloudPort } = new URL(CLOUD_URL)
  const listen = hostname === 'localhost' ? `[::]:${cloudPort}` : `${hostname}:${cloudPort}`
  const child: ChildProcess = spawn(
    CLOUD_BINARY,
    ['--listen', listen, '--data-dir', dataDir, '--web-dir', dataDir, '--trusted-origin', pageOrigin],
    {
      stdio: ['ignore', 'pipe', 'pipe'],
    },
  )
  const port = await new Promise<number>((resolve, reject) => {
    let seen = ''
    const look = (chunk: Buffer) => {
      seen += chunk.toString()
      const match = /listening on [^\s]+:(\d+)/.exec(seen)
      if (match) resolve(Number(match[1]))
    }
    child.stdout!.on('data', look)
    child.stderr!.on('data', look)
    child.on('exit', (code) => reject(new Error(`dagamora-cloud ended (${code}): ${seen}`)))
    setTimeout(() => reject(new Error(`dagamora-cloud did not start: ${seen}`)), 20_000)
  })
  const passwords = readFileSync(join(dataDir, 'initial-passwords.txt'), 'utf8')
  const origin = `http://127.0.0.1:${port}`
  return {
    origin,
    superadminPassword: /superadmin: (\S+)/.exec(passwords)![1]!,
    async attach(context) {
      await context.unroute(`${CLOUD_URL}/**`)
    },
    async stop() {
      child.kill('SIGTERM')
      await new Promise((resolve) => child.once('exit', resolve))
      rmSync(dataDir, { recursive: true, force: true })
    },
  }
}
