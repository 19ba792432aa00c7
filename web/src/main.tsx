import { render } from "preact";
import "./styles/index.css";
import { initI18n } from "./i18n";
import { installPageBehaviours } from "./shell/behaviours";
import { insideShell, isLocalOrigin, isMac, markedLocalForTests, shellBridge } from "./shell/bridge";
import { Root, selectScreen } from "./screens/Root";

const shell = shellBridge();
const inShell = insideShell();
installPageBehaviours({ inShell, mac: isMac() });

void initI18n().then(() => {
  const local = isLocalOrigin(window.location) || markedLocalForTests();
  const screen = selectScreen(new URL(window.location.href), inShell, local);
  render(<Root screen={screen} shell={shell} />, document.getElementById("root")!);
});
