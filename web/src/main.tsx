import { render } from "preact";
import "./styles/index.css";
import { initI18n } from "./i18n";
import { installPageBehaviours } from "./shell/behaviours";
import { insideShell, isLocalOrigin, isMac, shellBridge } from "./shell/bridge";
import { Root, selectScreen } from "./screens/Root";

const shell = shellBridge();
const inShell = insideShell();
installPageBehaviours({ inShell, mac: isMac() });

void initI18n().then(() => {
  const screen = selectScreen(new URL(window.location.href), inShell, isLocalOrigin(window.location));
  render(<Root screen={screen} shell={shell} />, document.getElementById("root")!);
});
