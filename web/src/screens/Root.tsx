import type { DorvexShell } from "../shell/bridge";
import { HandBack } from "./HandBack";
import { Invite } from "./Invite";
import { Landing } from "./Landing";
import { SignIn } from "./signin/SignIn";

export type Screen =
  | { name: "invite"; token: string }
  | { name: "hand-back" }
  | { name: "sign-in" }
  | { name: "landing" };

/** Which screen the page shows; the first rule that matches wins. */
export function selectScreen(url: URL, inShell: boolean, localOrigin: boolean): Screen {
  const token = url.searchParams.get("token");
  if (url.pathname.startsWith("/invite") && token !== null) return { name: "invite", token };
  if (inShell && !localOrigin) return { name: "hand-back" };
  if (inShell) return { name: "sign-in" };
  return { name: "landing" };
}

export function Root({ screen, shell }: { screen: Screen; shell: DorvexShell | undefined }) {
  switch (screen.name) {
    case "invite":
      return <Invite token={screen.token} />;
    case "hand-back":
      return <HandBack shell={shell} />;
    case "sign-in":
      return <SignIn shell={shell} />;
    case "landing":
      return <Landing />;
  }
}
