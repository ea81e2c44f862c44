// The page's command client: one typed method per native command, the shell operations,
// native events, and the panel sizes of the window.
export * from './records';
export type { QuorvinApi } from './quorvin_api';
export { createQuorvinApi } from './quorvin_api';
export type { QuorvinShell } from './shell';
export { createQuorvinShell, isHttpsUrl } from './shell';
export type { EventHandler, Transport, Unsubscribe } from './transport';
export { unwrapReply } from './transport';
export { WebKitTransport, hasWebKitHandler } from './webkit_transport';
export { HttpTransport, bridgeToken } from './http_transport';
export { EventHub } from './event_hub';
export type { QuorvinClient } from './client';
export { clientForWindow, createClient, getClient } from './client';
export type { PanelKey } from './panel_sizes';
export { PANEL_SIZES, applyPanelSize, panelSize } from './panel_sizes';
