import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { getClient } from './api';
import { App } from './App';
import { watchSight } from './screens/sight';

// Before the first render: the shell tells whether anyone can see the bar as soon as the page
// has loaded, which may come before React has mounted anything.
watchSight(getClient(), document.documentElement, window);

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
