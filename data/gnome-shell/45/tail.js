
export default class QuorvinWatchExtension extends Extension {
    enable() {
        this._watch = new QuorvinWatch();
        this._watch.enable();
    }

    disable() {
        this._watch.disable();
        this._watch = null;
    }
}
