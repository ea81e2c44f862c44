import { getClient, type QuorvinClient } from './api';
import { PlaceholderBar } from './screens/PlaceholderBar';

export function App({ client = getClient() }: { client?: QuorvinClient }) {
  return <PlaceholderBar client={client} />;
}
