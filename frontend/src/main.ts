// The built index.html holds the first screen already painted (src/first_screen.ts), and this
// stylesheet styles it. The app's code loads once that screen is on screen: parsing and running
// the bundle first held the first frame back by 30-50 ms.
import { afterFirstPaint } from './lib/first_paint';
import { holdEarlyNavigation } from './lib/early_navigation';
import './styles.css';

const replayNavigation = holdEarlyNavigation();
afterFirstPaint(
  () =>
    void import('./page').then((page) => {
      page.start();
      replayNavigation();
    }),
);
