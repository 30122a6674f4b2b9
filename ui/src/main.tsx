import { render } from 'preact';
import { ready } from './bridge/bridge';
import { App } from './app/app';
import './styles/base.css';
import './styles/skins.css';
import './styles/components.css';
import './styles/lone_trail.css';

render(<App />, document.getElementById('root')!);
// The shell keeps the window hidden until the page has drawn itself once.
requestAnimationFrame(() => requestAnimationFrame(() => void ready()));
