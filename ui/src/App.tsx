export function App() {
  return <div className="hud">Initializing...</div>;
}
