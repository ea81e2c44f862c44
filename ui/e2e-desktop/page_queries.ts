import type { WebDriver, WebElement } from 'selenium-webdriver';
import { DEFAULT_TIMEOUT_MS, waitFor } from './wait';

// Controls are found the way a person or a screen reader finds them: by role and accessible
// name. The query runs inside the page; it follows the accessible-name rules the screens rely
// on (aria-labelledby, aria-label, the label of a form control, the text content of a
// button, the title) and ignores anything hidden or aria-hidden.
const QUERY = `
const [role, nameSource, nameFlags, scope] = arguments;
const SELECTORS = {
  button: 'button:not([role]), [role="button"], input[type="button"], input[type="submit"]',
  radio: 'input[type="radio"], [role="radio"]',
  checkbox: 'input[type="checkbox"], [role="checkbox"]',
  textbox: 'textarea, input:not([type]), input[type="text"], [role="textbox"]',
  searchbox: 'input[type="search"], [role="searchbox"]',
  slider: 'input[type="range"], [role="slider"]',
  dialog: 'dialog, [role="dialog"]',
  status: '[role="status"]',
  alert: '[role="alert"]',
  note: '[role="note"]',
  toolbar: '[role="toolbar"]',
  img: 'img, [role="img"]',
  progressbar: 'progress, [role="progressbar"]',
  region: 'section[aria-label], section[aria-labelledby], [role="region"]',
  heading: 'h1, h2, h3, h4, h5, h6, [role="heading"]',
  group: 'fieldset, [role="group"]',
  radiogroup: '[role="radiogroup"]',
  list: 'ul, ol, [role="list"]',
};
const NAME_FROM_CONTENT = new Set(['button', 'radio', 'checkbox', 'heading', 'status', 'alert', 'note']);
const selector = SELECTORS[role];
if (!selector) throw new Error('No query for role ' + role);
const hidden = (el) => {
  for (let node = el; node && node.nodeType === 1; node = node.parentElement) {
    if (node.getAttribute('aria-hidden') === 'true' || node.hidden) return true;
    const style = getComputedStyle(node);
    if (style.display === 'none' || style.visibility === 'hidden') return true;
  }
  return el.getClientRects().length === 0;
};
const textOf = (node) => {
  if (node.nodeType === 3) return node.textContent;
  if (node.nodeType !== 1 || node.getAttribute('aria-hidden') === 'true') return '';
  if (node.tagName === 'INPUT' || node.tagName === 'TEXTAREA' || node.tagName === 'SELECT') return '';
  return Array.from(node.childNodes).map(textOf).join('');
};
const nameOf = (el) => {
  const labelledBy = el.getAttribute('aria-labelledby');
  if (labelledBy) {
    return labelledBy.split(/\\s+/).map((id) => document.getElementById(id)).filter(Boolean).map(textOf).join(' ');
  }
  const label = el.getAttribute('aria-label');
  if (label && label.trim()) return label;
  if (el.labels && el.labels.length > 0) return Array.from(el.labels).map(textOf).join(' ');
  if (NAME_FROM_CONTENT.has(role)) {
    const text = textOf(el);
    if (text.trim()) return text;
  }
  return el.getAttribute('title') || el.getAttribute('placeholder') || '';
};
const normalise = (text) => text.replace(/\\s+/g, ' ').trim();
const wanted = nameSource === null ? null : new RegExp(nameSource, nameFlags);
const root = scope || document;
return Array.from(root.querySelectorAll(selector)).filter((el) => {
  const explicit = el.getAttribute('role');
  if (explicit && explicit !== role) return false;
  if (hidden(el)) return false;
  return wanted === null || wanted.test(normalise(nameOf(el)));
});
`;

// How long an element must stay where it is before a click is aimed at it: longer than the
// round trip from a screen change to the window's new size under a loaded machine's X server.
const SETTLED_MS = 300;

// Where an element stands, with the viewport it stands in, as one comparable string.
const PLACE = `
const r = arguments[0].getBoundingClientRect();
return [r.x, r.y, r.width, r.height, window.innerWidth, window.innerHeight].map((v) => Math.round(v)).join(',');
`;

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

export interface RoleOptions {
  /** The accessible name: a string matches the whole name exactly, a RegExp matches as it says. */
  name?: string | RegExp;
}

/** A control named by role and accessible name, looked up afresh on every use. */
export class RoleLocator {
  constructor(
    private readonly driver: WebDriver,
    readonly role: string,
    readonly options: RoleOptions = {},
    private readonly within: RoleLocator | null = null,
  ) {}

  toString(): string {
    const name = this.options.name === undefined ? '' : ` named ${String(this.options.name)}`;
    const scope = this.within ? ` inside ${this.within.toString()}` : '';
    return `${this.role}${name}${scope}`;
  }

  /** A locator for a control inside this one. */
  getByRole(role: string, options: RoleOptions = {}): RoleLocator {
    return new RoleLocator(this.driver, role, options, this);
  }

  /** Every matching element now shown on the page. */
  async all(): Promise<WebElement[]> {
    let scope: WebElement | null = null;
    if (this.within) {
      scope = await this.within.one();
    }
    const name = this.options.name;
    const source = name === undefined ? null : typeof name === 'string' ? `^${escapeRegExp(name)}$` : name.source;
    const flags = name instanceof RegExp ? name.flags.replace('g', '') : '';
    return (await this.driver.executeScript(QUERY, this.role, source, flags, scope)) as WebElement[];
  }

  /** The one matching element; fails when there is none or more than one. */
  async one(): Promise<WebElement> {
    const found = await this.all();
    if (found.length === 0) throw new Error(`No ${this.toString()} on the page`);
    if (found.length > 1) throw new Error(`${found.length} elements match ${this.toString()}`);
    return found[0];
  }

  async count(): Promise<number> {
    return (await this.all()).length;
  }

  async isVisible(): Promise<boolean> {
    return (await this.count()) > 0;
  }

  /** Waits until exactly one matching element is shown and returns it. */
  async waitFor(timeout = DEFAULT_TIMEOUT_MS): Promise<WebElement> {
    return waitFor(this.toString(), () => this.one(), { timeout });
  }

  /** Waits until no matching element is shown. */
  async waitForGone(timeout = DEFAULT_TIMEOUT_MS): Promise<void> {
    await waitFor(`${this.toString()} to go away`, async () => (await this.count()) === 0, { timeout });
  }

  /**
   * Clicks it through WebDriver (input events delivered to the web view), retrying while the
   * page re-renders the element under the click. The click waits until the element and the
   * viewport have kept their place for a while: WebDriver aims at the element's centre as
   * it is when asked, and a window still growing or shrinking to the next screen (or a dialog
   * still sliding in) moves the element away before the click lands, which loses the click
   * without any error.
   */
  async click(timeout = DEFAULT_TIMEOUT_MS): Promise<void> {
    let lastPlace: string | null = null;
    let placedAt = 0;
    await waitFor(`a click on ${this.toString()}`, async () => {
      const element = await this.one();
      if (!(await element.isEnabled())) return false;
      const place = (await this.driver.executeScript(PLACE, element)) as string;
      if (place !== lastPlace) {
        lastPlace = place;
        placedAt = Date.now();
        return false;
      }
      if (Date.now() - placedAt < SETTLED_MS) return false;
      await element.click();
      return true;
    }, { timeout });
  }

  /** Types into it as a keyboard would. */
  async type(text: string): Promise<void> {
    const element = await this.waitFor();
    await element.sendKeys(text);
  }

  /**
   * Its text content, blanks collapsed. (WebDriver's visible text would drop parts that are
   * fading in at that moment.)
   */
  async text(): Promise<string> {
    const element = await this.waitFor();
    const text = (await this.driver.executeScript('return arguments[0].textContent', element)) as string;
    return text.replace(/\s+/g, ' ').trim();
  }

  async attribute(name: string): Promise<string | null> {
    return (await this.waitFor()).getAttribute(name);
  }
}
