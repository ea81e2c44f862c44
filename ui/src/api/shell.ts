import type { Transport } from './transport';

/** The two shell operations the page uses besides commands, on a channel of their own. */
export interface QuorvinShell {
  setAlwaysOnTop(onTop: boolean): Promise<void>;
  /** Opens an address in the default browser; only https addresses are accepted. */
  openExternal(url: string): Promise<void>;
}

export function isHttpsUrl(url: string): boolean {
  try {
    return new URL(url).protocol === 'https:';
  } catch {
    return false;
  }
}

export function createQuorvinShell(transport: Transport): QuorvinShell {
  return {
    setAlwaysOnTop: async (onTop) => {
      await transport.shell('setAlwaysOnTop', { onTop });
    },
    openExternal: async (url) => {
      // The native side refuses too; checking here keeps a bad link from leaving the page.
      if (!isHttpsUrl(url)) throw `Refusing to open a non-https address: ${url}`;
      await transport.shell('openExternal', { url });
    },
  };
}
